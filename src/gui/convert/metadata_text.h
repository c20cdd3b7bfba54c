#pragma once

// The technical details of a source as the metadata panel shows them: thirteen labelled
// values in a fixed order, and the same values as one copyable text.
//
// Thread contract: pure functions, any thread.

#include <string>
#include <vector>

#include "core/media/video_source.h"

namespace reelcraft {

struct metadataRow {
  std::string label;  // "File", "Format", ...
  std::string value;
};

// The thirteen rows, in display order. Blank texts read "Unknown", a bitrate of 0 or less
// "--"; numbers the probe left at 0 show as 0.
std::vector<metadataRow> metadataRows(const videoSource& src);

// "File: …\nFormat: …\n…\nChannels: …": the thirteen rows, one a line, no final line feed.
std::string metadataCopyText(const videoSource& src);

}  // namespace reelcraft
