/*
 * Reports module invocations: each public handler passes its fixed name, a log category and the
 * caller's file list to one shared helper, which makes a debug log call first and then writes a
 * line to standard output.
 */
#include "core/modules.h"

#include <cstdio>
#include <string_view>

#include "core/logging.h"
#include "core/text.h"

namespace reelcraft::modules {
namespace {

void handle(logging::Category category, std::string_view name,
            const std::vector<std::string>& files) {
  const std::string list = utils::ListText(files);
  logging::Debug(category, "%s handler invoked with %s", name, list);
  // Name, list and newline are joined first so that a single fwrite emits the whole line; separate
  // writes could interleave with those of another thread.
  const std::string line = std::string(name) + " " + list + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

void HandleConvert(const std::vector<std::string>& files) {
  handle(logging::FFMPEG, "convert", files);
}
void HandleMerge(const std::vector<std::string>& files) {
  handle(logging::FFMPEG, "merge", files);
}
// The handlers from here on log under MODULE; the two above use FFMPEG.
void HandleTrim(const std::vector<std::string>& files) {
  handle(logging::MODULE, "trim", files);
}
void HandleFilters(const std::vector<std::string>& files) {
  handle(logging::MODULE, "filters", files);
}
void HandleUpscale(const std::vector<std::string>& files) {
  handle(logging::MODULE, "upscale", files);
}
void HandleAudio(const std::vector<std::string>& files) {
  handle(logging::MODULE, "audio", files);
}
void HandleThumb(const std::vector<std::string>& files) {
  handle(logging::MODULE, "thumb", files);
}
void HandleInspect(const std::vector<std::string>& files) {
  handle(logging::MODULE, "inspect", files);
}

}  // namespace reelcraft::modules
