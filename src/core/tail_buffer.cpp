/*
 * Keeps the newest bytes of a stream in a fixed-size ring: Append overwrites the oldest, and Text
 * joins the pieces in order.
 */
#include "core/tail_buffer.h"

#include <algorithm>

namespace reelcraft::utils {

tailBuffer::tailBuffer(std::size_t capacity) : ring_(capacity, '\0') {}

void tailBuffer::Append(std::string_view data) {
  const std::size_t capacity = ring_.size();
  if (capacity == 0) {
    return;
  }
  if (data.size() >= capacity) {
    // Only the newest `capacity` bytes can stay.
    data.remove_prefix(data.size() - capacity);
    // The data is now exactly `capacity` long, so the ring keeps its size.
    ring_.assign(data);
    start_ = 0;
    size_ = capacity;
    return;
  }
  // With capacity 8, start 0 and size 6, five bytes go two at 6 and three at 0; start_ becomes 3
  // and size_ 8.
  const std::size_t end = (start_ + size_) % capacity;
  const std::size_t first = std::min(data.size(), capacity - end);
  ring_.replace(end, first, data.substr(0, first));
  ring_.replace(0, data.size() - first, data.substr(first));
  const std::size_t total = size_ + data.size();
  if (total > capacity) {
    start_ = (start_ + total - capacity) % capacity;
    size_ = capacity;
  } else {
    size_ = total;
  }
}

std::string tailBuffer::Text() const {
  const std::size_t capacity = ring_.size();
  if (start_ + size_ <= capacity) {
    return ring_.substr(start_, size_);
  }
  return ring_.substr(start_) + ring_.substr(0, start_ + size_ - capacity);
}

}  // namespace reelcraft::utils
