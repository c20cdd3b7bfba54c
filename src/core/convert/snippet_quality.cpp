#include "core/convert/snippet_quality.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/convert/ffmpeg_failure.h"
#include "core/convert/snippet_args.h"
#include "core/logging.h"
#include "core/process.h"

namespace reelcraft {
namespace {

// The comparison decodes 20 seconds twice; far less than a re-encode takes.
constexpr std::chrono::seconds kSSIMTimeout{120};
// The frame rate assumed for a source whose rate the probe did not give: the highest common
// one, so that the pairing moves no frame by more than half of its own interval.
constexpr double kUnknownFrameRate = 60;
// What every failure of the check begins with.
constexpr std::string_view kQualityCheckFailed = "quality check failed";

}  // namespace

snippetComparison snippetComparisonFor(const videoSource& source) {
  return {.sourcePath = source.Path,
          .start = snippetStart(source.Duration),
          .sourceFrameRate = source.FrameRate,
          .snippetPath = {},
          .width = 0,
          .height = 0};
}

std::vector<std::string> snippetSSIMArgs(const snippetComparison& c, double snippetStartTime) {
  // Both streams are compared on the timeline the snippet was cut on, which counts from the
  // seek point. ffmpeg counts the source from there, as it is seeked on input as the snippet
  // was; the snippet it counts from its container's start time, which for a snippet without
  // sound is its first picture's, and which goes back in. The times of a snippet frame and of
  // the source frame it was made from still differ by up to half a frame: the source's first
  // frame after the seek lies a little after it (1.001 after a seek to 1.00 at 29.97 fps), the
  // snippet's constant rate puts its frames on whole frame times and may repeat its first, and
  // some containers keep whole milliseconds only. The filter pairs a snippet frame with the
  // latest source frame at or before its time; the snippet moved half a source frame later,
  // each of its frames meets the source frame nearest its own time, the one it was made from.
  // The filter stops with the source: past its end it would hold the source's last frame
  // against the snippet's last, whatever their times. Both get one pixel format and square
  // pixels, which the filter needs; the snippet's first video stream is its picture (a cover,
  // when there is one, comes after).
  const double rate = c.sourceFrameRate > 0 && std::isfinite(c.sourceFrameRate) ? c.sourceFrameRate
                                                                                : kUnknownFrameRate;
  const double start = std::isfinite(snippetStartTime) ? snippetStartTime : 0;
  const std::string graph = fmt::format(
      "[0:v:0]scale={}:{}:flags=bicubic,setsar=1,format=yuv420p[ref];"
      "[1:v:0]setpts=PTS+{:.6f}/TB,setsar=1,format=yuv420p[out];[out][ref]ssim=shortest=1",
      c.width, c.height, start + 0.5 / rate);
  return {"-hide_banner", "-nostats",
          "-ss",          c.start,
          "-t",           "20",
          "-i",           process::PathArg(c.sourcePath),
          "-i",           process::PathArg(c.snippetPath),
          "-lavfi",       graph,
          "-an",          "-f",
          "null",         "-"};
}

std::optional<double> parseStartTime(std::string_view out) {
  // "start_time=0.033000" (or "N/A") in the [FORMAT] section.
  constexpr std::string_view key = "start_time=";
  const std::size_t at = out.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view number = out.substr(at + key.size());
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parseSSIMSummary(std::string_view out) {
  // "[Parsed_ssim_N @ 0x…] SSIM Y:0.99 (20.1) U:… V:… All:0.987654 (18.9)"
  const std::size_t line = out.rfind("SSIM Y:");
  if (line == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t all = out.find("All:", line);
  if (all == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view number = out.substr(all + 4);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || !std::isfinite(value) || value < 0 || value > 1) {
    return std::nullopt;
  }
  return value;
}

namespace {

Error qualityCheckFailed(std::string_view why) {
  return Error{fmt::format("{}: {}", kQualityCheckFailed, why)};
}

// Why a run of the check failed, shorter than the run's own text for a timeout.
std::string runFailure(const process::Result& result) {
  if (result.timedOut) {
    return fmt::format("timed out after {} s", kSSIMTimeout.count());
  }
  return ffmpegFailureText(result.error, result.out);
}

}  // namespace

Expected<double> measureSnippetSSIM(const snippetComparison& comparison,
                                    const std::stop_token& stop) {
  const process::Deadline deadline = process::DeadlineIn(kSSIMTimeout);
  const process::Result probed =
      process::Output({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of",
                       "default", process::PathArg(comparison.snippetPath)},
                      stop, deadline);
  if (probed.cancelled) {
    return Error{"cancelled"};
  }
  if (!probed.ok()) {
    return qualityCheckFailed(runFailure(probed));
  }
  const std::optional<double> snippetStartTime = parseStartTime(probed.out);
  if (!snippetStartTime) {
    logging::Debug(logging::FFMPEG, "snippet quality: ffprobe wrote %s", probed.out);
    return qualityCheckFailed("no start time in ffprobe's output");
  }

  std::vector<std::string> argv = {"ffmpeg"};
  const std::vector<std::string> args = snippetSSIMArgs(comparison, *snippetStartTime);
  argv.insert(argv.end(), args.begin(), args.end());
  const process::Result result = process::CombinedOutput(std::move(argv), stop, deadline);
  if (result.cancelled) {
    return Error{"cancelled"};
  }
  if (!result.ok()) {
    logging::Debug(logging::FFMPEG, "snippet quality stderr: %s", result.out);
    return qualityCheckFailed(runFailure(result));
  }
  const std::optional<double> ssim = parseSSIMSummary(result.out);
  if (!ssim) {
    logging::Debug(logging::FFMPEG, "snippet quality stderr: %s", result.out);
    return qualityCheckFailed("no SSIM in ffmpeg's output");
  }
  logging::Debug(logging::FFMPEG, "snippet quality of %s: SSIM %.6f", comparison.snippetPath,
                 *ssim);
  return *ssim;
}

std::string_view ssimBand(double ssim) {
  if (ssim >= 0.99) {
    return "visually lossless";
  }
  if (ssim >= 0.97) {
    return "excellent";
  }
  if (ssim >= 0.94) {
    return "good";
  }
  return "visible loss";
}

std::string snippetQualityText(double ssim) {
  // The band of the value as shown, so that "0.990" never reads "excellent".
  const double shown = std::round(ssim * 1000) / 1000;
  return fmt::format("Quality (SSIM) of the last snippet: {:.3f} ({})", shown, ssimBand(shown));
}

std::string snippetNotMeasuredText(const Error& failure) {
  std::string_view why = failure.message;
  if (why.starts_with(kQualityCheckFailed) &&
      why.substr(kQualityCheckFailed.size()).starts_with(": ")) {
    why.remove_prefix(kQualityCheckFailed.size() + 2);
  }
  return fmt::format("Quality: not measured ({})", why);
}

}  // namespace reelcraft
