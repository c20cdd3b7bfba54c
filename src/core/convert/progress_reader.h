#pragma once

// Reading ffmpeg's "-progress pipe:1" output: blocks of "key=value" lines, one block about
// twice a second, the last one ending in "progress=end". The direct conversion turns each
// "out_time_ms" line into a status text; a queued job turns it into a percentage. Both read
// the pipe through the same bounded line reader.
//
// Thread contract: every type here is a plain object used by one thread at a time (the task
// that pumps ffmpeg's output); the free functions are pure and safe from any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reelcraft {

// Splits ffmpeg's output into lines at line feeds (a carriage return before the line feed is
// dropped) and hands each to a handler, which returns false to end the reading. A line longer
// than MaxLine also ends it, as does Finish, which first passes on a last line that had no
// line feed. Once ended, further chunks are swallowed: the caller keeps draining the pipe so
// that ffmpeg never blocks on a full pipe nobody reads.
class progressLineReader {
 public:
  static constexpr std::size_t MaxLine = std::size_t{64} * 1024;

  explicit progressLineReader(std::function<bool(std::string_view)> onLine);

  void Feed(std::string_view chunk);
  void Finish();
  bool ended() const { return ended_; }

 private:
  void deliver(std::string_view line);

  std::function<bool(std::string_view)> onLine_;
  std::string pending_;
  bool ended_ = false;
};

// The percentages of a queued job. The duration starts as the job's stored source duration
// (0 when unknown) and follows any "duration_ms=" line.
class queuedProgressReader {
 public:
  explicit queuedProgressReader(double durationSeconds);

  // The percentage to report for this line: for an "out_time_ms=" line holding a whole
  // number of at least 1 (microseconds, despite the name) while the duration is known,
  // limited to at most 100. Every other line gives nothing. Reading never stops early.
  std::optional<double> Line(std::string_view line);

  double duration() const { return duration_; }

 private:
  double duration_;
};

// What one line means to the direct conversion.
struct directProgressStep {
  bool stop = false;                  // "progress=end": the reader ends
  std::optional<std::string> status;  // the status text to post
  // How far the run is, as a percentage (0 to 100), when the source's duration is known.
  std::optional<double> percent;
};

// The status lines of a direct conversion. elapsedSeconds reads the wall-clock seconds since
// the run started.
class directProgressReader {
 public:
  directProgressReader(double sourceDuration, std::function<double()> elapsedSeconds);

  // "out_time_ms=<decimal>" gives a status line; "progress=end" stops; everything else,
  // including a value that is no number ("N/A"), gives nothing.
  directProgressStep Line(std::string_view line);

 private:
  double duration_;
  std::function<double()> elapsed_;
};

// "Converting… 25% | elapsed 10s | ETA 30s | 3.00x" for `processed` seconds of a source of
// `duration` seconds (0: unknown) after `elapsed` seconds of wall time.
std::string progressStatusLine(double processed, double duration, double elapsed);

// A compact duration: "0s" for zero or less, "<s>s" under a minute (rounded to the nearest
// whole second, halves to even), "<m>m<ss>s" under an hour, "<h>h<mm>m" from an hour on.
std::string formatShortDuration(double seconds);

// The text when it is not blank, else "--".
std::string etaOrDash(std::string_view text);

}  // namespace reelcraft
