/*
 * Puts the program name before the caller's arguments, starts ffmpeg and passes its output chunk
 * by chunk to a line reader, returning the process result unjudged for the caller to interpret.
 */
#include "core/convert/ffmpeg_run.h"

#include <utility>

#include "core/convert/ffmpeg_failure.h"
#include "core/convert/progress_reader.h"

namespace reelcraft {

process::Result runFfmpegConversion(std::string_view logLabel, const std::vector<std::string>& args,
                                    std::function<bool(std::string_view)> onProgressLine,
                                    const std::stop_token& stop) {
  process::Command command;
  command.argv.reserve(args.size() + 1);
  command.argv.emplace_back("ffmpeg");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.output = process::Output::Stream;
  command.errorOutput = process::ErrorOutput::Capture;
  command.errorTailBytes = ffmpegErrorTailBytes;
  command.logLabel = std::string(logLabel);

  process::Process ffmpeg = process::Process::Start(command);
  if (!ffmpeg.started()) {
    // No process runs here, so Wait only supplies the failed start's result and onProgressLine is
    // never called.
    return ffmpeg.Wait();
  }
  progressLineReader lines(std::move(onProgressLine));
  // Pump keeps reading after the line reader has ended, so ffmpeg never blocks on its pipe.
  process::Result result =
      ffmpeg.Pump([&lines](std::string_view chunk) { lines.Feed(chunk); }, stop);
  // Must follow Pump, since chunks can end mid-line and more may come until it returns.
  lines.Finish();
  return result;
}

}  // namespace reelcraft
