#pragma once

// One output container choice: a row of the fixed format table, copied into the settings
// and into queued convert jobs. Plain value; no thread contract beyond copying.

#include <string>

namespace reelcraft {

struct formatOption {
  std::string Label;       // "MP4 (H.264)"
  std::string Ext;         // ".mp4"
  std::string VideoCodec;  // the ffmpeg encoder the format implies (e.g. "libx264")
  bool operator==(const formatOption&) const = default;
};

}  // namespace reelcraft
