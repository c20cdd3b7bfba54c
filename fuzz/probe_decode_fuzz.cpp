// libFuzzer target for the decoding of ffprobe's JSON into a videoSource record. Any input
// must give a record or an error: no crash, no undefined behaviour, no unbounded work.
//
// Build and run for 60 s (clang, the fuzz preset):  scripts/fuzz 60
// Its seed corpus is the probe documents of the tests, tests/data/probe.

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
