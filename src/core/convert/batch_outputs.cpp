#include "core/convert/batch_outputs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "core/paths.h"

namespace reelcraft {

namespace {

// What tells one file from another: its device and inode when it exists (links followed, so
// a file reached through a linked folder or a hard link is itself), else its folder's and
// its name, else its cleaned path.
std::string fileIdentity(std::string_view path) {
  const std::string cleaned = paths::Clean(path);
  struct stat info {};
  if (::stat(cleaned.c_str(), &info) == 0) {
    return fmt::format("file {}:{}", info.st_dev, info.st_ino);
  }
  if (::stat(paths::Dir(cleaned).c_str(), &info) == 0) {
    return fmt::format("in {}:{} {}", info.st_dev, info.st_ino, paths::Base(cleaned));
  }
  return "path " + cleaned;
}

}  // namespace

batchOutput batchOutputFor(std::string_view path, std::string_view ext, int number) {
  std::string name = paths::Base(path);
  const std::string_view own = paths::Extension(path);
  if (!own.empty() && std::string_view(name).ends_with(own)) {
    name.resize(name.size() - own.size());
  }
  batchOutput out;
  out.base = name + "-converted";
  if (number > 1) {
    out.base += fmt::format("-{}", number);
  }
  out.path = paths::Clean(paths::Join(paths::Dir(path), out.base + std::string(ext)));
  return out;
}

batchOutputNamer::batchOutputNamer(const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    taken_.insert(fileIdentity(source));
  }
}

batchOutput batchOutputNamer::Next(std::string_view path, std::string_view ext) {
  for (int number = 1;; ++number) {
    batchOutput out = batchOutputFor(path, ext, number);
    if (taken_.insert(fileIdentity(out.path)).second) {
      return out;
    }
  }
}

}  // namespace reelcraft
