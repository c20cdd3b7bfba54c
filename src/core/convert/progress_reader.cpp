/*
 * Turns ffmpeg's progress stream into percentages and status texts. Feed cuts raw chunks into
 * lines, keeping an unfinished tail in pending_ until its line feed arrives, and Finish flushes
 * that tail once the stream is over. The line handler can pass each line to one of two
 * interpreters: the queued one holds a duration that later lines may replace, the direct one a
 * fixed duration and a clock. The formatting functions at the end build the direct one's status
 * text.
 */
#include "core/convert/progress_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"

namespace reelcraft {

namespace {

constexpr std::string_view kOutTimeKey = "out_time_ms";
constexpr std::string_view kOutTimePrefix = "out_time_ms=";
constexpr std::string_view kDurationPrefix = "duration_ms=";

// A whole base-10 number with an optional sign and nothing else around it.
std::optional<std::int64_t> parseInt64(std::string_view text) {
  // std::from_chars takes a minus but no plus, so a plus is removed by hand. The second test keeps
  // "+-5" from passing as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') {
      return std::nullopt;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: overflow sets the error, while "12ms" parses as 12 without one and is
  // only caught because end stops short of the text's end.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

template <typename... Args>
std::string cformat(const char* format, Args... args) {
  // The C library's %.0f rounds exact halves to even, as these texts need.
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) {
    return {};
  }
  // snprintf also writes a terminating null, so the buffer is one longer than the measured text
  // and the resize below drops it.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

}  // namespace

progressLineReader::progressLineReader(std::function<bool(std::string_view)> onLine)
    : onLine_(std::move(onLine)) {}

void progressLineReader::deliver(std::string_view line) {
  // Feed limits only unfinished text, so a completed line is measured here. A carriage return
  // still counts: 65536 characters plus one end the reading.
  if (line.size() > MaxLine) {
    ended_ = true;
    return;
  }
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (!onLine_(line)) {
    ended_ = true;
  }
}

void progressLineReader::Feed(std::string_view chunk) {
  while (!ended_ && !chunk.empty()) {
    const std::size_t feed = chunk.find('\n');
    if (feed == std::string_view::npos) {
      if (pending_.size() + chunk.size() > MaxLine) {
        ended_ = true;  // never buffer more than one line may hold
        pending_.clear();
        return;
      }
      pending_.append(chunk);
      return;
    }
    // A line lying wholly inside the chunk is passed on as a view without a copy, so the handler
    // may use it only during the call.
    if (pending_.empty()) {
      deliver(chunk.substr(0, feed));
    } else {
      pending_.append(chunk.substr(0, feed));
      // The text is moved out first, so pending_ is free again before the handler runs; clear() is
      // needed because a moved-from string has no specified content.
      const std::string line = std::move(pending_);
      pending_.clear();
      deliver(line);
    }
    chunk.remove_prefix(feed + 1);
  }
  if (ended_) {
    pending_.clear();
  }
}

void progressLineReader::Finish() {
  if (!ended_ && !pending_.empty()) {
    const std::string line = std::move(pending_);
    deliver(line);
  }
  pending_.clear();
  ended_ = true;
}

// A NaN fails the comparison too, so duration_ is never NaN or negative.
queuedProgressReader::queuedProgressReader(double durationSeconds)
    : duration_(durationSeconds > 0 ? durationSeconds : 0) {}

std::optional<double> queuedProgressReader::Line(std::string_view line) {
  if (line.starts_with(kOutTimePrefix)) {
    const std::optional<std::int64_t> micros = parseInt64(line.substr(kOutTimePrefix.size()));
    if (!micros || *micros < 1 || duration_ <= 0) {
      return std::nullopt;
    }
    // With a duration of 60, "out_time_ms=15000000" is 15 seconds and gives 25.
    const double percent = static_cast<double>(*micros) / 1'000'000.0 / duration_ * 100.0;
    return std::min(percent, 100.0);
  }
  if (line.starts_with(kDurationPrefix)) {
    const std::optional<std::int64_t> micros = parseInt64(line.substr(kDurationPrefix.size()));
    // A malformed or non-positive value leaves the earlier duration in place; a good one affects
    // only the lines after it.
    if (micros && *micros > 0) {
      duration_ = static_cast<double>(*micros) / 1'000'000.0;
    }
  }
  return std::nullopt;
}

directProgressReader::directProgressReader(double sourceDuration,
                                           std::function<double()> elapsedSeconds)
    : duration_(sourceDuration), elapsed_(std::move(elapsedSeconds)) {}

directProgressStep directProgressReader::Line(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return {};
  }
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == kOutTimeKey) {
    // Unlike the queued reader, this parses a real number, and zero or negative times still
    // produce a status.
    const Expected<double> micros = utils::ParseFloat(value);
    if (!micros) {
      return {};
    }
    const double processed = *micros / 1'000'000.0;
    std::optional<double> percent;
    if (duration_ > 0) {
      percent = std::clamp(processed / duration_ * 100.0, 0.0, 100.0);
    }
    return {.stop = false,
            .status = progressStatusLine(processed, duration_, elapsed_()),
            .percent = percent};
  }
  if (key == "progress" && value == "end") {
    return {.stop = true, .status = std::nullopt, .percent = std::nullopt};
  }
  return {};
}

// For 30 of 120 seconds after 10 elapsed, percent is 25, the ETA is 10 * 75 / 25 = 30s and the
// speed 30 / 10 = 3.00x.
std::string progressStatusLine(double processed, double duration, double elapsed) {
  double percent = 0;
  if (duration > 0) {
    percent = std::clamp(processed / duration * 100.0, 0.0, 100.0);
  }
  std::string eta;
  // At 0 percent the division would fail and at 100 nothing remains, so eta stays empty and is
  // shown as "--".
  if (percent > 0 && percent < 100 && elapsed > 0) {
    eta = formatShortDuration(elapsed * (100.0 - percent) / percent);
  }
  const double speed = elapsed > 0 ? processed / elapsed : 0;
  return cformat("Converting\u2026 %.0f%% | elapsed %s | ETA %s | %.2fx", percent,
                 formatShortDuration(elapsed).c_str(), etaOrDash(eta).c_str(), speed);
}

std::string formatShortDuration(double seconds) {
  if (!(seconds > 0)) {
    return "0s";  // zero, negative or not a number
  }
  // Whole nanoseconds, truncated; beyond what 64 bits hold the duration saturates.
  constexpr double kMaxNanos = 9.2e18;
  const double nanosReal = seconds * 1e9;
  // Converting a double outside the 64-bit range is undefined, so the cap is tested before the
  // cast.
  const std::int64_t nanos = nanosReal >= kMaxNanos ? std::numeric_limits<std::int64_t>::max()
                                                    : static_cast<std::int64_t>(nanosReal);
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kMinute = 60 * kSecond;
  constexpr std::int64_t kHour = 60 * kMinute;
  // Smaller units are cut off, not rounded: 3725 seconds give "1h02m".
  if (nanos >= kHour) {
    return cformat("%lldh%02lldm", static_cast<long long>(nanos / kHour),
                   static_cast<long long>((nanos / kMinute) % 60));
  }
  if (nanos < kMinute) {
    // Whole seconds and the nanoseconds beyond them, added as reals.
    const std::int64_t whole = nanos / kSecond;
    // Halves go to the even second: 2.5 gives "2s" and 3.5 gives "4s".
    const double value = static_cast<double>(whole) + static_cast<double>(nanos % kSecond) / 1e9;
    return cformat("%.0fs", value);
  }
  return cformat("%lldm%02llds", static_cast<long long>(nanos / kMinute),
                 static_cast<long long>((nanos / kSecond) % 60));
}

std::string etaOrDash(std::string_view text) {
  // Trimming serves only the test; text that is not blank is returned with its spaces.
  return utils::TrimSpace(text).empty() ? "--" : std::string(text);
}

}  // namespace reelcraft
