#include "core/convert/output_guard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/convert/output_claims.h"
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

}  // namespace

Expected<stagedOutput> stagedOutput::Create(const std::string& outputPath) {
  const std::string folder = paths::Dir(outputPath);
  const std::string name = paths::Base(outputPath);
  // A few tries are plenty: a clash needs a leftover of an earlier process with this id.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const std::string staged =
        paths::Join(folder, paths::StagedName(name, ::getpid(), ++stagedFiles));
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return stagedOutput(staged, outputPath);
    }
    error = errno;
  }
  return Error{"cannot write in " + folder + ": " + systemReason(error)};
}

stagedOutput::stagedOutput(stagedOutput&& other) noexcept
    : path_(std::exchange(other.path_, {})), output_(std::move(other.output_)) {}

stagedOutput& stagedOutput::operator=(stagedOutput&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::exchange(other.path_, {});
    output_ = std::move(other.output_);
  }
  return *this;
}

stagedOutput::~stagedOutput() {
  Discard();
}

void stagedOutput::Discard() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

Status stagedOutput::Commit(std::string_view what) {
  if (::rename(path_.c_str(), output_.c_str()) != 0) {
    const int error = errno;
    Error failed{"cannot rename " + path_ + " to " + output_ + ": " + systemReason(error)};
    Discard();
    return failed;
  }
  logging::Debug(logging::FFMPEG, "%s: renamed %s to %s", what, path_, output_);
  path_.clear();
  return {};
}

namespace {

// rename(2) that fails with EEXIST rather than replace a file. Falls back to link and unlink
// where the file system has no RENAME_NOREPLACE, and to a look before a plain rename where
// it has no hard links either.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) {
    return errno;
  }
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Expected<std::string> stagedOutput::CommitToFreeName(std::string_view what,
                                                     const std::function<std::string(int)>& name) {
  int error = EEXIST;
  std::string target;
  // Bounded, so a folder that somehow answers EEXIST for everything cannot spin the run.
  for (int number = 1; number <= 10000 && error == EEXIST; ++number) {
    target = name(number);
    error = renameWithoutReplacing(path_, target);
  }
  if (error != 0) {
    Error failed{"cannot rename " + path_ + " to " + target + ": " + systemReason(error)};
    Discard();
    return failed;
  }
  logging::Debug(logging::FFMPEG, "%s: renamed %s to %s", what, path_, target);
  output_ = target;
  path_.clear();
  return target;
}

}  // namespace reelcraft
