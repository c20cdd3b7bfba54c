#pragma once

// One probed media file. Created only by probeVideo; afterwards owned by the application
// state and read on the GUI thread. Background tasks get their own copy.

#include <cstdint>
#include <string>
#include <vector>

namespace reelcraft {

struct videoSource {
  std::string Path;         // the probed path, unchanged
  std::string DisplayName;  // last element of Path
  std::string Format;       // long format name, else short name, else "--"
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  double Duration = 0;  // seconds
  std::string VideoCodec;
  std::string AudioCodec;
  std::int64_t Bitrate = 0;  // bits per second
  double FrameRate = 0;
  std::string PixelFormat;
  std::int64_t AudioRate = 0;
  std::int64_t Channels = 0;
  std::string FieldOrder;
  std::vector<std::string> PreviewFrames;  // sorted frame paths
  std::string EmbeddedCoverArt;            // extracted PNG, or empty

  // "--" for no duration, else "MM:SS" or "HH:MM:SS".
  std::string DurationString() const;
  // "16:9 (1.78:1)", or "--" without a frame size.
  std::string AspectRatioString() const;
  // Progressive field order, or an unknown one with a progressive pixel format.
  bool IsProgressive() const;
};

}  // namespace reelcraft
