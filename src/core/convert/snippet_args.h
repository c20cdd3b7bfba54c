#pragma once

// The ffmpeg command of a snippet: a 20-second MP4 excerpt from around the middle of a
// source, written beside it (or in the settings' output folder). A stream copy when nothing forces
// a re-encode, else the chosen codecs at a fast preset. Built from copies of the source and the
// settings; pure apart from logging, safe from any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/convert_config.h"
#include "core/media/video_source.h"

namespace reelcraft {

// How long a snippet run may take before its ffmpeg is killed.
inline constexpr std::chrono::seconds snippetTimeout{120};

struct snippetCommand {
  std::string OutputPath = {};
  // ffmpeg's arguments, program name not included, the output path last (runSnippet has
  // ffmpeg write a staged file in its place).
  std::vector<std::string> Args = {};
  bool ReEncode = false;  // a re-encode takes a while: the caller shows progress
  // The files the command reads (the source, then the cover picture when there is one).
  // The run calls refuseOverwritingInputs(OutputPath, Inputs) just before starting ffmpeg.
  std::vector<std::string> Inputs = {};
};

// "<display name without extension>-snippet-<unixSeconds>.mp4" in `folder`, or in the
// source's directory when `folder` is empty.
std::string snippetOutputPath(const videoSource& source, std::int64_t unixSeconds,
                              std::string_view folder = {});

// The larger of 0 and (duration / 2 - 10) seconds, "%.2f".
std::string snippetStart(double duration);

// The command for `source` with `settings`, named with `unixSeconds` (the current time).
// Logs the cover-art steps and "snippet command: ffmpeg …" under [FFMPEG].
snippetCommand buildSnippetCommand(const videoSource& source, const convertConfig& settings,
                                   std::int64_t unixSeconds);

}  // namespace reelcraft
