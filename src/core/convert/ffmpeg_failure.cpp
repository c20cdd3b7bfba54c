/*
 * Builds the failure text by handing both parts to the shared text helper.
 */
#include "core/convert/ffmpeg_failure.h"

#include "core/text.h"

namespace reelcraft {

std::string ffmpegFailureText(std::string_view error, std::string_view stderrTail) {
  return utils::FailureWithLastLine(error, stderrTail);
}

}  // namespace reelcraft
