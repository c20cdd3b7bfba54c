/*
 * Resolves a program name to a path by trying each PATH element in order and returning the first
 * match.
 */
#include "core/look_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace reelcraft::process {

namespace {

// stat follows symbolic links; the regular-file test rules out directories, whose execute bit only
// means they can be searched.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Expected<std::string> LookPath(std::string_view name) {
  const std::string wanted(name);
  const Error notFound{"exec: \"" + wanted + "\": executable file not found in $PATH"};
  if (wanted.empty()) {
    return notFound;
  }
  if (wanted.find('/') != std::string::npos) {
    return isExecutableFile(wanted) ? Expected<std::string>(wanted) : notFound;
  }
  const char* pathEnv = std::getenv("PATH");
  const std::string_view dirs = pathEnv != nullptr ? pathEnv : "";
  std::size_t start = 0;
  // The <= lets an empty last element count: with "/bin:" the second round starts at 5, the size,
  // and tries the working directory. An unset or empty PATH gets that one round too.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) {
      end = dirs.size();
    }
    std::string candidate(dirs.substr(start, end - start));
    if (candidate.empty()) {
      // push_back rather than = ".": g++ 12 at -O2 warns falsely (-Wrestrict) on the latter.
      candidate.push_back('.');
    }
    candidate.append("/").append(wanted);
    if (isExecutableFile(candidate)) {
      return candidate;
    }
    start = end + 1;
  }
  return notFound;
}

}  // namespace reelcraft::process
