/*
 * Formats a source's fields as label and value texts. The copyable text is joined from the same
 * rows the panel shows, so a row added or changed in metadataRows appears in both.
 */
#include "gui/convert/metadata_text.h"

#include <fmt/printf.h>

#include "core/numbers.h"
#include "core/text.h"

namespace reelcraft {
namespace {

std::string orUnknown(const std::string& field) {
  return utils::FirstNonEmpty({field, "Unknown"});
}

std::string videoBitrate(std::int64_t bitsPerSecond) {
  if (bitsPerSecond <= 0) {
    return "--";
  }
  // Whole division drops the remainder: 1999 gives "1 kbps" and 999 gives "0 kbps". fmt goes by
  // the argument's real type, so the 64-bit value needs no length modifier.
  return fmt::sprintf("%d kbps", bitsPerSecond / 1000);
}

}  // namespace

std::vector<metadataRow> metadataRows(const videoSource& src) {
  return {
      {"File", src.DisplayName},
      {"Format", orUnknown(src.Format)},
      {"Resolution", fmt::sprintf("%dx%d", src.Width, src.Height)},
      {"Aspect Ratio", src.AspectRatioString()},
      {"Duration", src.DurationString()},
      {"Video Codec", orUnknown(src.VideoCodec)},
      {"Video Bitrate", videoBitrate(src.Bitrate)},
      {"Frame Rate", fmt::sprintf("%.2f fps", src.FrameRate)},
      {"Pixel Format", orUnknown(src.PixelFormat)},
      {"Field Order", orUnknown(src.FieldOrder)},
      {"Audio Codec", orUnknown(src.AudioCodec)},
      {"Audio Rate", fmt::sprintf("%d Hz", src.AudioRate)},
      {"Channels", utils::ChannelLabel(src.Channels)},
  };
}

std::string metadataCopyText(const videoSource& src) {
  std::string text;
  for (const metadataRow& row : metadataRows(src)) {
    // The line feed goes before each row but the first, which leaves none at the end.
    if (!text.empty()) {
      text += '\n';
    }
    text += row.label + ": " + row.value;
  }
  return text;
}

}  // namespace reelcraft
