#include "core/convert/ffmpeg_failure.h"

#include "core/text.h"

namespace reelcraft {

std::string ffmpegFailureText(std::string_view error, std::string_view stderrTail) {
  std::string text(error);
  if (const std::string_view last = utils::LastNonEmptyLine(stderrTail); !last.empty()) {
    text.append(": ").append(last);
  }
  return text;
}

}  // namespace reelcraft
