#pragma once

// Sends the log to a file of its own while it lives and reads back the lines written
// meanwhile, without their timestamps: "[FFMPEG] text". Use it on one thread.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/logging.h"
#include "test_support.h"

namespace reelcraft::testing {

class LogCapture {
 public:
  LogCapture() : env_("REELCRAFT_LOG_FILE", (dir_ / "capture.log").string()) { logging::Init(); }
  ~LogCapture() { logging::Close(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(ReadFile(dir_ / "capture.log"))) {
      const std::size_t space = line.find(' ');
      lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return lines;
  }

  bool Has(const std::string& line) const {
    const std::vector<std::string> lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The messages logged under a category, without the category.
  std::vector<std::string> Messages(logging::Category category) const {
    std::vector<std::string> messages;
    const std::string prefix = std::string(category) + " ";
    for (const std::string& line : Lines()) {
      if (line.starts_with(prefix)) {
        messages.push_back(line.substr(prefix.size()));
      }
    }
    return messages;
  }

  // Those of them that contain `part`.
  std::vector<std::string> MessagesWith(logging::Category category, const std::string& part) const {
    std::vector<std::string> messages = Messages(category);
    std::erase_if(messages,
                  [&](const std::string& m) { return m.find(part) == std::string::npos; });
    return messages;
  }

  // Since() gives the lines written after the last Mark() only.
  void Mark() { skip_ = Lines().size(); }
  std::vector<std::string> Since() const {
    std::vector<std::string> all = Lines();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(skip_, all.size())));
    return all;
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
  std::size_t skip_ = 0;
};

}  // namespace reelcraft::testing
