// libFuzzer target for the decoding of ffprobe's JSON into a videoSource record. Any input
// must give a record or an error: no crash, no undefined behaviour, no unbounded work.
//
// Build (clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//     fuzz/probe_decode_fuzz.cpp src/core/media/probe.cpp src/core/media/temp_paths.cpp \
//     src/core/media/video_source.cpp src/core/media/clock.cpp \
//     src/core/utils.cpp src/core/text_format.cpp src/core/logging.cpp src/core/process.cpp \
//     -lfmt -o build/probe_decode_fuzz
//   build/probe_decode_fuzz -dict=fuzz/probe_decode.dict tests/data/probe

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/media/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const reelcraft::Expected<reelcraft::probeDocument> doc =
      reelcraft::decodeProbeOutput(text, "/media/fuzz.mp4");
  if (doc.ok()) {
    // Touch the formatting helpers with whatever the decoder let through.
    (void)doc->source.DurationString();
    (void)doc->source.AspectRatioString();
    (void)doc->source.IsProgressive();
    (void)doc->coverStream();
  }
  return 0;
}
