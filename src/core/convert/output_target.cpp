/*
 * Looks at the file system for reasons an output could not be made, and puts the system's own
 * words into the error. One check covers the folder, and one helper finds what would block the
 * rename and returns an errno value. The two public rename checks differ only in how they word
 * that value. Nothing is created or changed.
 */
#include "core/convert/output_target.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "core/paths.h"

namespace reelcraft {

namespace {

// Why a rename onto `outputPath` cannot succeed, as an errno value; 0 when nothing tells.
int renameBlocker(const std::string& outputPath) {
  const std::string folder = paths::Dir(outputPath);
  const std::string name = paths::Base(outputPath);
  // pathconf gives -1 when there is no limit or the folder cannot be looked up; the length test is
  // then skipped. With a limit of 255, a 256-byte name is refused.
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) {
    return ENAMETOOLONG;
  }
  struct stat info {};
  // lstat, since rename replaces a link itself: a link to a directory is no obstacle.
  if (::lstat(outputPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return EISDIR;
  }
  return 0;
}

}  // namespace

Status checkOutputFolderWritable(const std::string& outputPath) {
  const std::string folder = paths::Dir(outputPath);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return Error{"cannot write in " + folder + ": " + std::strerror(errno)};
  }
  // stat succeeded, so errno holds no reason here and ENOTDIR is named directly.
  if (!S_ISDIR(info.st_mode)) {
    return Error{"cannot write in " + folder + ": " + std::strerror(ENOTDIR)};
  }
  // access(2) sees modes, read-only mounts and the immutable flag (the last also for root).
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Error{"cannot write in " + folder + ": " + std::strerror(errno)};
  }
  return {};
}

Status checkRenameTarget(const std::string& stagedPath, const std::string& outputPath) {
  if (const int blocker = renameBlocker(outputPath); blocker != 0) {
    return Error{"cannot rename " + stagedPath + " to " + outputPath + ": " +
                 std::strerror(blocker)};
  }
  return {};
}

Status checkOutputTarget(const std::string& outputPath) {
  // The folder goes first: for a missing one renameBlocker finds nothing and returns 0.
  if (Status folder = checkOutputFolderWritable(outputPath); !folder) {
    return folder;
  }
  if (const int blocker = renameBlocker(outputPath); blocker != 0) {
    return Error{outputPath + ": " + std::strerror(blocker)};
  }
  return {};
}

}  // namespace reelcraft
