#pragma once

// The loaded videos of the convert screen and which of them is current, with the moves
// between them (wrapping at both ends).
//
// Thread contract: GUI thread only, as part of the application state.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/media/video_source.h"

namespace reelcraft {

class videoList {
 public:
  using Videos = std::vector<std::shared_ptr<videoSource>>;

  videoList() = default;
  // The list becomes `videos`, the first one current.
  videoList& operator=(Videos videos);

  std::size_t size() const { return videos_.size(); }
  bool empty() const { return videos_.empty(); }
  const std::shared_ptr<videoSource>& operator[](std::size_t i) const { return videos_[i]; }
  Videos::const_iterator begin() const { return videos_.begin(); }
  Videos::const_iterator end() const { return videos_.end(); }

  int currentIndex() const { return current_; }
  // Whether `index` names a video of the list.
  bool holds(int index) const;
  // Makes the video at `index` current (it must be held) and returns it.
  const std::shared_ptr<videoSource>& select(int index);
  // The index before and after the current one, wrapping; the list must not be empty.
  int prevIndex() const;
  int nextIndex() const;
  // Puts a newly loaded video in the list, in place of the one with the same path if there is
  // one, else at the end, and makes it current.
  void put(std::shared_ptr<videoSource> video);
  // The loaded video of `path`, or null.
  std::shared_ptr<videoSource> find(const std::string& path) const;
  std::vector<std::string> paths() const;
  void clear();

 private:
  Videos videos_;
  int current_ = 0;
};

}  // namespace reelcraft
