#pragma once

// The last bytes of a stream in a buffer of fixed size, allocated once: a chatty child's
// standard error costs no more memory than the tail that is kept of it.
//
// Thread contract: a plain value; one thread at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace reelcraft::utils {

class tailBuffer {
 public:
  explicit tailBuffer(std::size_t capacity);

  // Appends `data`; the oldest bytes give way once the buffer is full.
  void Append(std::string_view data);
  // What is kept, oldest byte first.
  std::string Text() const;
  std::size_t capacity() const { return ring_.size(); }

 private:
  std::string ring_;
  std::size_t start_ = 0;  // index of the oldest byte kept
  std::size_t size_ = 0;   // bytes kept
};

}  // namespace reelcraft::utils
