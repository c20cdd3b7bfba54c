#include "core/media/temp_paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace reelcraft {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

std::int64_t UnixNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string TempFilePath(std::string_view fileName) {
  return (fs::path(TempDirectory()) / fs::path(fileName)).lexically_normal().string();
}

Expected<std::string> MakeTempDirectory(std::string_view prefix) {
  std::error_code ec;
  fs::path dir = fs::absolute(fs::path(TempDirectory()), ec);
  if (ec) {
    return Error{"cannot resolve temporary directory " + TempDirectory() + ": " + ec.message()};
  }
  std::string pattern = (dir.lexically_normal() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error{"mkdtemp " + pattern + ": " + std::strerror(errno)};
  }
  return pattern;
}

}  // namespace reelcraft
