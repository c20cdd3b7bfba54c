/*
 * Looks a path up in a short list kept in order of use and decodes the file only when it is not
 * there.
 */
#include "gui/convert/preview_image_cache.h"

#include <algorithm>

#include <QString>

namespace reelcraft {

QImage previewImageCache::picture(const std::string& path) {
  const auto found = std::find_if(kept_.begin(), kept_.end(),
                                  [&path](const auto& entry) { return entry.first == path; });
  if (found != kept_.end()) {
    // Moved to the back: the most recently used goes last.
    std::rotate(found, found + 1, kept_.end());
    return kept_.back().second;
  }
  QImage decoded(QString::fromStdString(path));
  if (decoded.isNull()) {
    return decoded;
  }
  // The front entry is the least recently used; dropping it first keeps the list within Capacity.
  if (kept_.size() >= Capacity) {
    kept_.erase(kept_.begin());
  }
  kept_.emplace_back(path, decoded);
  return decoded;
}

}  // namespace reelcraft
