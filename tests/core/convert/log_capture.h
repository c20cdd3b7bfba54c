/*
 * Points logging at a file in a private temporary folder for the object's lifetime; Lines()
 * rereads that file on each call, so it returns what the file holds at that moment.
 */
#pragma once

// Collects the log lines written while it lives, without their timestamps: "[FFMPEG] text".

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

 private:
  // Declared before env_, whose initializer builds the log path from it.
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace reelcraft::testing
