#pragma once

// The decoded preview pictures of the last few videos shown. Every build of the convert screen
// shows its video's first preview frame; decoding that file anew each time would cost the GUI
// thread more than the rest of the pane. Preview frames are written once into a directory of
// their own and never rewritten, so a path names one picture for the whole run.
//
// Thread contract: GUI thread only, owned by the convert screen's state.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

namespace reelcraft {

class previewImageCache {
 public:
  // How many pictures are kept: enough for moving back and forth between a batch's videos.
  static constexpr std::size_t Capacity = 8;

  // The picture in the file at `path`, decoded on the first call for that path; a null image
  // when the file cannot be read (which is not kept, so a later call tries again).
  QImage picture(const std::string& path);

 private:
  // Most recently used last.
  std::vector<std::pair<std::string, QImage>> kept_;
};

}  // namespace reelcraft
