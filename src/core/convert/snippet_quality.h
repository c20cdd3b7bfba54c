#pragma once

// How close a re-encoded snippet stays to its source: the SSIM of its picture against the same
// 20 seconds of the source, scaled to the snippet's frame size, measured by ffmpeg's "ssim"
// filter. A stream-copy snippet is the source's own data and gets no score.
//
// Thread contract: stateless; measureSnippetSSIM blocks its caller for one ffmpeg run (call it
// on a background task) and may be stopped from any thread.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/media/video_source.h"

namespace reelcraft {

// What the comparison needs: the source and where the snippet started in it, and the snippet
// with its frame size.
struct snippetComparison {
  std::string sourcePath;
  std::string start;           // snippetStart of the source, "%.2f" seconds
  double sourceFrameRate = 0;  // frames per second, 0 when unknown
  std::string snippetPath;
  int width = 0;
  int height = 0;
};

// The comparison of a snippet of `source`: the source, the start its snippets are cut at and
// its frame rate. The caller adds the snippet once it is written.
snippetComparison snippetComparisonFor(const videoSource& source);

// ffmpeg's arguments (program name not included): the source seeked to `start` for 20 seconds,
// as the snippet was cut, and the snippet, the source scaled to the snippet's size, each
// snippet frame paired with the source frame nearest its time, compared by "ssim" into the
// null muxer. `snippetStartTime` is the snippet's start time as its container gives it (the
// earliest of its streams), which ffmpeg takes off every input's times.
std::vector<std::string> snippetSSIMArgs(const snippetComparison& comparison,
                                         double snippetStartTime);

// The "start_time" of ffprobe's format section, or none.
std::optional<double> parseStartTime(std::string_view ffprobeOutput);

// The "All:" value of the summary line the ssim filter writes at its end, or none.
std::optional<double> parseSSIMSummary(std::string_view ffmpegOutput);

// Reads the snippet's start time with ffprobe, then runs the comparison. Fails with
// "quality check failed: <why>" (snippetQualityFailure): the run's error, "timed out after
// 120 s", "no SSIM in ffmpeg's output" or "no start time in ffprobe's output"; a stop request
// kills the tool and fails with "cancelled".
Expected<double> measureSnippetSSIM(const snippetComparison& comparison,
                                    const std::stop_token& stop = {});

// ≥ 0.99 "visually lossless", ≥ 0.97 "excellent", ≥ 0.94 "good", below "visible loss".
std::string_view ssimBand(double ssim);

// "Quality (SSIM) of the last snippet: 0.987 (excellent)".
std::string snippetQualityText(double ssim);

// "Quality: not measured (<why>)", for a failure of measureSnippetSSIM (its text without
// "quality check failed: ").
std::string snippetNotMeasuredText(const Error& failure);

}  // namespace reelcraft
