#include "core/convert/staged_leftovers.h"

#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/logging.h"
#include "core/paths.h"

namespace reelcraft {

namespace {

// The short text of a /proc file such as "comm", without its line feed; empty when it cannot
// be read.
std::string readProcText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  std::array<char, 64> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  std::string text(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  if (text.ends_with('\n')) {
    text.pop_back();
  }
  return text;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the process that named a staged file may still write it: it runs, and runs this
// program: this process's executable (`ownProgram`), or another under this program's command
// name (another build, or this one before it was replaced, still converting). A process whose
// executable cannot be looked at (another user's) is judged by its command name alone; one that
// cannot be told at all counts as running.
bool ownerMayStillWrite(long pid, const struct stat& ownProgram) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
    return false;
  }
  if (pid == ::getpid()) {
    return true;  // a run of this process
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat program {};
  const auto sameName = [&proc] {
    const std::string name = readProcText(proc + "/comm");
    return name.empty() || name == readProcText("/proc/self/comm");
  };
  if (::stat((proc + "/exe").c_str(), &program) == 0) {
    return sameFile(program, ownProgram) || sameName();
  }
  if (errno == ENOENT) {
    return false;  // no such process, or one that has ended (a zombie), or a kernel thread
  }
  if (errno == EACCES || errno == EPERM) {
    return sameName();
  }
  return true;
}

// The staged names in the folder, with the process id each carries.
std::vector<std::pair<std::string, long>> stagedNamesIn(int folder) {
  std::vector<std::pair<std::string, long>> found;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return found;  // a folder this user may write in but not list
  }
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return found;
  }
  // This stream is this call's own, so readdir's static state is never shared.
  while (const dirent* entry = ::readdir(entries)) {  // NOLINT(concurrency-mt-unsafe)
    if (const std::optional<long> pid = paths::StagedNamePid(entry->d_name)) {
      found.emplace_back(entry->d_name, *pid);
    }
  }
  ::closedir(entries);
  return found;
}

}  // namespace

void removeLeftoverStagedFiles(int folder, const std::string& folderPath) {
  struct stat ownProgram {};
  if (::stat("/proc/self/exe", &ownProgram) != 0) {
    return;  // without /proc no process can be told from another: nothing is removed
  }
  for (const auto& [name, pid] : stagedNamesIn(folder)) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ownerMayStillWrite(pid, ownProgram)) {
      continue;
    }
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      logging::Debug(logging::FFMPEG, "removed the staged file of an ended run: %s",
                     paths::Join(folderPath, name));
    }
  }
}

}  // namespace reelcraft
