/*
 * Keeps the loaded videos together with the index of the current one; replacing or clearing the
 * list resets that index to 0, so it never points into an earlier list.
 */
#include "gui/shell/video_list.h"

#include <algorithm>
#include <utility>

namespace reelcraft {

videoList& videoList::operator=(Videos videos) {
  videos_ = std::move(videos);
  current_ = 0;
  return *this;
}

bool videoList::holds(int index) const {
  return index >= 0 && index < static_cast<int>(videos_.size());
}

const std::shared_ptr<videoSource>& videoList::select(int index) {
  // The index is not checked here, so callers test it with holds() first.
  current_ = index;
  return videos_[static_cast<std::size_t>(index)];
}

int videoList::prevIndex() const {
  // With three videos, index 0 steps back to 2.
  return current_ - 1 < 0 ? static_cast<int>(videos_.size()) - 1 : current_ - 1;
}

int videoList::nextIndex() const {
  // With three videos, index 2 gives 3 % 3 = 0; an empty list would divide by zero.
  return (current_ + 1) % static_cast<int>(videos_.size());
}

void videoList::put(std::shared_ptr<videoSource> video) {
  const auto same = std::find_if(videos_.begin(), videos_.end(),
                                 [&](const auto& v) { return v->Path == video->Path; });
  if (same != videos_.end()) {
    *same = std::move(video);
    // A replaced video keeps its position: reloading the second of three makes index 1 current.
    current_ = static_cast<int>(same - videos_.begin());
  } else {
    videos_.push_back(std::move(video));
    current_ = static_cast<int>(videos_.size()) - 1;
  }
}

std::shared_ptr<videoSource> videoList::find(const std::string& path) const {
  const auto known =
      std::find_if(videos_.begin(), videos_.end(), [&](const auto& v) { return v->Path == path; });
  return known == videos_.end() ? nullptr : *known;
}

std::vector<std::string> videoList::paths() const {
  std::vector<std::string> paths;
  paths.reserve(videos_.size());
  for (const auto& video : videos_) {
    paths.push_back(video->Path);
  }
  return paths;
}

void videoList::clear() {
  videos_.clear();
  current_ = 0;
}

}  // namespace reelcraft
