#pragma once

// Running ffmpeg for a conversion: the one launch that the direct run and the queued job
// share. ffmpeg gets its argument list (which asks for "-progress pipe:1"), writes its
// progress blocks to standard output, which is read line by line through a
// progressLineReader, and keeps only the tail of its standard error for the failure text.
//
// Thread contract: runFfmpegConversion blocks the calling thread until ffmpeg has exited;
// onProgressLine runs on that thread. The stop token may be triggered from any thread.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace reelcraft {

// Starts "ffmpeg <args>" and reads its progress lines until it exits, handing each line to
// onProgressLine (false ends the handling; the pipe is still drained so ffmpeg never blocks).
// Once ffmpeg runs, "<logLabel> ffmpeg <args>" is logged under [FFMPEG] ("convert command:").
// A stop request kills ffmpeg. A failed start gives a result with startFailed set (and
// outputPipeFailed when the progress pipe could not be made).
process::Result runFfmpegConversion(std::string_view logLabel, const std::vector<std::string>& args,
                                    std::function<bool(std::string_view)> onProgressLine,
                                    const std::stop_token& stop);

}  // namespace reelcraft
