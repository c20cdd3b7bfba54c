#include "core/media/video_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/paths.h"
#include "core/text.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 12> kVideoExtensions = {
    ".mp4",  ".mkv", ".avi", ".mov",  ".wmv", ".flv",
    ".webm", ".m4v", ".mpg", ".mpeg", ".3gp", ".ogv",
};

// The entry names of one folder, sorted by bytes; empty when it cannot be read.
std::vector<std::string> sortedNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool isVideoFile(std::string_view path) {
  const std::string_view extension = paths::Extension(path);
  if (extension.empty()) {
    return false;
  }
  const std::string ext = utils::ToLower(extension);
  return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), ext) != kVideoExtensions.end();
}

std::string skippedFilesNotice(const std::vector<std::string>& skipped) {
  if (skipped.empty()) {
    return {};
  }
  std::set<std::string> extensions;
  bool bare = false;
  for (const std::string& path : skipped) {
    const std::string_view extension = paths::Extension(path);
    if (extension.empty()) {
      bare = true;
    } else {
      extensions.insert(utils::ToLower(extension));
    }
  }
  std::vector<std::string> kinds(extensions.begin(), extensions.end());
  if (bare) {
    kinds.emplace_back("no extension");
  }
  const std::size_t count = skipped.size();
  return std::to_string(count) + (count == 1 ? " file" : " files") + " skipped: not a video (" +
         utils::JoinTexts(kinds, ", ") + ")";
}

std::vector<std::string> findVideoFiles(const std::string& folder) {
  std::vector<std::string> found;
  // An explicit stack of folders still to list, so a deep tree cannot exhaust the call
  // stack. Each frame holds the folder's sorted names and the next one to visit.
  struct Frame {
    std::string dir;
    std::vector<std::string> names;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({folder, sortedNames(folder)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    const std::string path = paths::Join(top.dir, top.names[top.next++]);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) {
      continue;
    }
    if (fs::is_directory(status)) {
      std::vector<std::string> names = sortedNames(path);
      stack.push_back({path, std::move(names)});  // may invalidate `top`
      continue;
    }
    // A conversion running in this folder writes a staged file here: not a video yet.
    if (isVideoFile(path) && !paths::IsStagedName(paths::Base(path))) {
      found.push_back(path);
    }
  }
  return found;
}

std::vector<std::string> distinctFiles(std::vector<std::string> paths) {
  std::set<std::pair<dev_t, ino_t>> seenFiles;
  std::set<std::string> seenNames;  // of the paths that cannot be examined
  std::vector<std::string> distinct;
  for (std::string& path : paths) {
    struct stat info {};
    const bool fresh = ::stat(path.c_str(), &info) == 0
                           ? seenFiles.emplace(info.st_dev, info.st_ino).second
                           : seenNames.insert(path).second;
    if (fresh) {
      distinct.push_back(std::move(path));
    }
  }
  return distinct;
}

}  // namespace reelcraft
