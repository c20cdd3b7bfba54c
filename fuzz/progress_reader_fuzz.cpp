// libFuzzer target for the readers of ffmpeg's "-progress pipe:1" output: the bounded line
// reader, the queued job's percentages and the direct conversion's status lines. Any input must
// give lines no longer than the reader's limit, percentages within 0..100 and status texts, with
// no crash, no undefined behaviour and no unbounded work.
//
// The first byte picks the size of the chunks the rest is fed in (1 to 256 bytes, as a pipe
// might cut it) and the durations the readers start from; the seeds in fuzz/progress_corpus
// begin with that byte.
// Build and run for 60 s (clang, the fuzz preset):  scripts/fuzz 60

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/progress_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t chunkSize = std::size_t{data[0]} + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  double elapsed = 0;
  reelcraft::queuedProgressReader queued(static_cast<double>(data[0]));
  reelcraft::directProgressReader direct(static_cast<double>(data[0]) / 4,
                                         [&elapsed] { return elapsed += 0.5; });
  reelcraft::progressLineReader reader([&](std::string_view line) {
    if (line.size() > reelcraft::progressLineReader::MaxLine) {
      __builtin_trap();
    }
    const std::optional<double> percent = queued.Line(line);
    if (percent && !(*percent >= 0 && *percent <= 100)) {
      __builtin_trap();
    }
    const reelcraft::directProgressStep step = direct.Line(line);
    if (step.status && step.status->empty()) {
      __builtin_trap();
    }
    return !step.stop;
  });
  for (std::size_t at = 0; at < text.size() && !reader.ended(); at += chunkSize) {
    reader.Feed(text.substr(at, chunkSize));
  }
  reader.Finish();
  return 0;
}
