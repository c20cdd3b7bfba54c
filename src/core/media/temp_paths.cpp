#include "core/media/temp_paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include <stdlib.h>

#include "core/logging.h"

namespace fs = std::filesystem;

namespace reelcraft {
namespace {

// The files and directories made so far, by absolute path. A function's static, so that a
// file made while other statics are built or torn down still finds it.
struct temporaryRecord {
  std::mutex mu;
  std::set<std::string> paths;  // guarded by mu
};

temporaryRecord& record() {
  static temporaryRecord made;
  return made;
}

std::string absoluteForm(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Removes one path, a directory with all it holds; whether there was something to remove. A
// failure is logged.
bool removePath(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t removed = fs::remove_all(path, ec);
  if (ec) {
    logging::Debug(logging::SYS, "cannot remove temporary file %s: %s", path, ec.message());
    return false;
  }
  return removed > 0;
}

}  // namespace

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
  RecordTemporaryFile(pattern);
  return pattern;
}

void RecordTemporaryFile(const std::string& path) {
  temporaryRecord& made = record();
  const std::lock_guard lock(made.mu);
  made.paths.insert(absoluteForm(path));
}

void RemoveTemporaryFile(const std::string& path) {
  const std::string absolute = absoluteForm(path);
  temporaryRecord& made = record();
  {
    const std::lock_guard lock(made.mu);
    made.paths.erase(absolute);
  }
  removePath(absolute);
}

int RemoveTemporaryFiles() {
  std::set<std::string> paths;
  {
    temporaryRecord& made = record();
    const std::lock_guard lock(made.mu);
    paths.swap(made.paths);
  }
  int removed = 0;
  for (const std::string& path : paths) {
    removed += removePath(path) ? 1 : 0;
  }
  return removed;
}

}  // namespace reelcraft
