#include "core/convert/output_guard.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/convert/output_claims.h"
#include "core/convert/staged_leftovers.h"
#include "core/logging.h"
#include "core/media/probe.h"
#include "core/paths.h"

namespace reelcraft {

namespace {

std::optional<struct stat> statOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info;
}

}  // namespace

std::optional<std::string> sameFileAs(const std::string& path,
                                      const std::vector<std::string>& candidates) {
  const std::optional<struct stat> target = statOf(path);
  if (!target) {
    return std::nullopt;
  }
  for (const std::string& candidate : candidates) {
    const std::optional<struct stat> other = statOf(candidate);
    if (other && other->st_dev == target->st_dev && other->st_ino == target->st_ino) {
      return candidate;
    }
  }
  return std::nullopt;
}

Status refuseOverwritingInputs(const std::string& outputPath,
                               const std::vector<std::string>& inputs) {
  if (sameFileAs(outputPath, inputs)) {
    return Error{"output would overwrite the input: " + outputPath};
  }
  return {};
}

Status probeOutput(const std::string& outputPath, const std::stop_token& stop) {
  const Expected<videoSource> probed =
      probeVideo(outputPath, kProbeTimeout, stop, coverExtraction::Skip);
  if (!probed) {
    return probed.error();
  }
  return {};
}

Error invalidOutputError(const Error& probeError) {
  return Error::Wrap("conversion output is invalid", probeError);
}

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

bool jobStillToRun(const queue::JobRef& job) {
  return job->Status == queue::JobStatus::Pending || job->Status == queue::JobStatus::Paused ||
         job->Status == queue::JobStatus::Running;
}

std::vector<std::string> outputsOfJobsStillToRun(const std::vector<queue::JobRef>& jobs) {
  std::vector<std::string> outputs;
  for (const queue::JobRef& job : jobs) {
    if (jobStillToRun(job) && !job->OutputFile.empty()) {
      outputs.push_back(job->OutputFile);
    }
  }
  return outputs;
}

outputClaim claimOnOutput(const std::string& outputPath, const std::vector<queue::JobRef>& jobs) {
  if (outputClaims::Shared().Claimed(outputPath)) {
    return outputClaim::RunningWork;
  }
  const std::string identity = fileIdentity(outputPath);
  for (const std::string& queued : outputsOfJobsStillToRun(jobs)) {
    if (fileIdentity(queued) == identity) {
      return outputClaim::QueuedJob;
    }
  }
  struct stat info {};
  if (::lstat(outputPath.c_str(), &info) == 0) {
    return outputClaim::Exists;
  }
  return outputClaim::None;
}

namespace {

// Every staged file of this process gets a number of its own; with the process id that makes
// the name unique on the machine, and O_EXCL settles the rest (a name left by a process that
// had the same id long ago is skipped).
std::atomic<std::uint64_t> stagedFiles{0};

std::string systemReason(int error) {
  return std::string(std::strerror(error));
}

// How ffmpeg and ffprobe, children of this process, reach `name` in the folder this process
// holds open as `folder`: /proc/<pid>/fd/<n> is that folder wherever it has moved, for as long
// as the descriptor is open, and the run keeps it open until its children are done. The
// children are not handed the descriptor itself (/proc/self in a child is the child). Taken
// only where it reaches the held folder: /proc shows this process there, and other processes
// of this user may follow its descriptors (it is dumpable). Else `fallback`, the plain path.
std::string throughDescriptor(int folder, const std::string& name, const std::string& fallback) {
  const std::string held = fmt::format("/proc/{}/fd/{}", ::getpid(), folder);
  struct stat viaProc {};
  struct stat direct {};
  if (::prctl(PR_GET_DUMPABLE) != 1 || ::stat(held.c_str(), &viaProc) != 0 ||
      ::fstat(folder, &direct) != 0 || viaProc.st_dev != direct.st_dev ||
      viaProc.st_ino != direct.st_ino) {
    return fallback;
  }
  return held + "/" + name;
}

}  // namespace

Expected<stagedOutput> stagedOutput::Create(const std::string& outputPath) {
  const std::string folderPath = paths::Dir(outputPath);
  const std::string name = paths::Base(outputPath);
  const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    return Error{"cannot write in " + folderPath + ": " + systemReason(errno)};
  }
  removeLeftoverStagedFiles(folder, folderPath);
  // A few tries are plenty: a clash needs a leftover of an earlier process with this id.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string staged = paths::StagedName(name, ::getpid(), ++stagedFiles);
    const int fd = ::openat(folder, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return stagedOutput(folder, folderPath, std::move(staged), outputPath);
    }
    error = errno;
  }
  ::close(folder);
  return Error{"cannot write in " + folderPath + ": " + systemReason(error)};
}

stagedOutput::stagedOutput(int folder, std::string folderPath, std::string name, std::string output)
    : folder_(folder),
      folderPath_(std::move(folderPath)),
      name_(std::move(name)),
      path_(paths::Join(folderPath_, name_)),
      toolPath_(throughDescriptor(folder_, name_, path_)),
      output_(std::move(output)) {}

stagedOutput::stagedOutput(stagedOutput&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      folderPath_(std::move(other.folderPath_)),
      name_(std::exchange(other.name_, {})),
      path_(std::exchange(other.path_, {})),
      toolPath_(std::exchange(other.toolPath_, {})),
      output_(std::move(other.output_)) {}

stagedOutput& stagedOutput::operator=(stagedOutput&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::exchange(other.folder_, -1);
    folderPath_ = std::move(other.folderPath_);
    name_ = std::exchange(other.name_, {});
    path_ = std::exchange(other.path_, {});
    toolPath_ = std::exchange(other.toolPath_, {});
    output_ = std::move(other.output_);
  }
  return *this;
}

stagedOutput::~stagedOutput() {
  Discard();
}

void stagedOutput::release() {
  name_.clear();
  path_.clear();
  toolPath_.clear();
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
}

void stagedOutput::Discard() {
  if (folder_ >= 0 && !name_.empty()) {
    ::unlinkat(folder_, name_.c_str(), 0);
  }
  release();
}

std::optional<std::string> stagedOutput::movedFolder() const {
  struct stat held {};
  struct stat named {};
  if (::fstat(folder_, &held) != 0 ||
      (::stat(folderPath_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
       named.st_ino == held.st_ino)) {
    return std::nullopt;
  }
  // The system's name for the descriptor is where the folder is now (one removed meanwhile
  // reads "… (deleted)").
  std::array<char, PATH_MAX> where{};
  const std::string link = fmt::format("/proc/self/fd/{}", folder_);
  const ssize_t n = ::readlink(link.c_str(), where.data(), where.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= where.size() || where[0] != '/') {
    return std::nullopt;
  }
  std::string now(where.data(), static_cast<std::size_t>(n));
  if (now.ends_with(" (deleted)")) {
    return std::nullopt;
  }
  return now;
}

std::string stagedOutput::inFolderNow(const std::string& path,
                                      const std::optional<std::string>& moved) {
  return moved ? paths::Join(*moved, paths::Base(path)) : path;
}

Status stagedOutput::Commit(std::string_view what) {
  const std::optional<std::string> moved = movedFolder();
  const std::string staged = inFolderNow(path_, moved);
  const std::string target = inFolderNow(output_, moved);
  if (::renameat(folder_, name_.c_str(), folder_, paths::Base(output_).c_str()) != 0) {
    const int error = errno;
    Error failed{"cannot rename " + staged + " to " + target + ": " + systemReason(error)};
    Discard();
    return failed;
  }
  logging::Debug(logging::FFMPEG, "%s: renamed %s to %s", what, staged, target);
  output_ = target;
  release();
  return {};
}

namespace {

// renameat(2) within one folder that fails with EEXIST rather than replace a file. Falls back
// to link and unlink where the file system has no RENAME_NOREPLACE, and to a look before a
// plain rename where it has no hard links either.
int renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) {
    return errno;
  }
  struct stat info {};
  if (::fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Expected<std::string> stagedOutput::CommitToFreeName(std::string_view what,
                                                     const std::function<std::string(int)>& name) {
  int error = EEXIST;
  std::string target;
  // Bounded, so a folder that somehow answers EEXIST for everything cannot spin the run.
  for (int number = 1; number <= 10000 && error == EEXIST; ++number) {
    target = name(number);
    error = renameWithoutReplacing(folder_, name_, paths::Base(target));
  }
  const std::optional<std::string> moved = movedFolder();
  const std::string staged = inFolderNow(path_, moved);
  target = inFolderNow(target, moved);
  if (error != 0) {
    Error failed{"cannot rename " + staged + " to " + target + ": " + systemReason(error)};
    Discard();
    return failed;
  }
  logging::Debug(logging::FFMPEG, "%s: renamed %s to %s", what, staged, target);
  output_ = target;
  release();
  return target;
}

}  // namespace reelcraft
