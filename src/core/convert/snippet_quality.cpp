#include "core/convert/snippet_quality.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/convert/ffmpeg_failure.h"
#include "core/logging.h"
#include "core/process.h"

namespace reelcraft {
namespace {

// The comparison decodes 20 seconds twice; far less than a re-encode takes.
constexpr std::chrono::seconds kSSIMTimeout{120};

}  // namespace

std::vector<std::string> snippetSSIMArgs(const snippetComparison& c) {
  // Both streams keep their own timestamps, which count from the snippet's start: the source's
  // because it is seeked on input as the snippet was. The filter pairs each snippet frame with
  // the source frame on show at that time, so a frame the snippet's constant rate repeated or
  // dropped at its start shifts nothing (a snippet frame before the source's first counts for
  // nothing). Both get one pixel format and square pixels, which the filter needs; the
  // snippet's first video stream is its picture (a cover, when there is one, comes after).
  const std::string graph = fmt::format(
      "[0:v:0]scale={}:{}:flags=bicubic,setsar=1,format=yuv420p[ref];"
      "[1:v:0]setsar=1,format=yuv420p[out];[out][ref]ssim",
      c.width, c.height);
  return {"-hide_banner", "-nostats",
          "-ss",          c.start,
          "-t",           "20",
          "-i",           process::PathArg(c.sourcePath),
          "-i",           process::PathArg(c.snippetPath),
          "-lavfi",       graph,
          "-an",          "-f",
          "null",         "-"};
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

Expected<double> measureSnippetSSIM(const snippetComparison& comparison,
                                    const std::stop_token& stop) {
  std::vector<std::string> argv = {"ffmpeg"};
  const std::vector<std::string> args = snippetSSIMArgs(comparison);
  argv.insert(argv.end(), args.begin(), args.end());
  const process::Result result =
      process::CombinedOutput(std::move(argv), stop, process::DeadlineIn(kSSIMTimeout));
  if (result.cancelled) {
    return Error{"cancelled"};
  }
  if (!result.ok()) {
    logging::Debug(logging::FFMPEG, "snippet quality stderr: %s", result.out);
    return Error{"quality check failed: " + ffmpegFailureText(result.error, result.out)};
  }
  const std::optional<double> ssim = parseSSIMSummary(result.out);
  if (!ssim) {
    logging::Debug(logging::FFMPEG, "snippet quality stderr: %s", result.out);
    return Error{"quality check failed: no SSIM in ffmpeg's output"};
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

}  // namespace reelcraft
