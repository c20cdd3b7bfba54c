#include "core/media/cover_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/printf.h>

#include "core/media/temp_paths.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/regular_file.h"

namespace reelcraft {

namespace {

// How much of a picture is held in memory at a time while it is copied.
constexpr std::size_t kCopyChunk = std::size_t{64} * 1024;

Error systemError(std::string_view op, const std::string& path, std::string_view reason) {
  return Error{fmt::format("{} {}: {}", op, path, reason)};
}

// Closes its descriptor on every way out.
class fileCloser {
 public:
  explicit fileCloser(int fd) : fd_(fd) {}
  ~fileCloser() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  fileCloser(const fileCloser&) = delete;
  fileCloser& operator=(const fileCloser&) = delete;
  // Closes now and gives close's result (0, or -1 with errno).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

// read(2) into `buffer`, again after an interruption: the count, 0 at the end, -1 with errno.
ssize_t readSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

// The first `size` bytes of the file, fewer when it is shorter.
Expected<std::string> readHead(int fd, const std::string& path, std::size_t size) {
  std::string head(size, '\0');
  std::size_t have = 0;
  while (have < size) {
    const ssize_t n = readSome(fd, head.data() + have, size - have);
    if (n < 0) {
      return systemError("read", path, std::strerror(errno));
    }
    if (n == 0) {
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  head.resize(have);
  return head;
}

Status writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return systemError("write", path, std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Error tooLarge(double bytes) {
  return Error{fmt::format("cover picture too large: {} (at most {})",
                           utils::FormatBinarySize(bytes), kMaxCoverText)};
}

// Streams `head` (already read from `from`) and the rest of `from` into the new file `to`
// (0644 before the process's mask), a chunk at a time. More than `limit` bytes in all, a stop
// request or a failure removes what was written, so no half picture is left to be mistaken
// for a cover.
Status streamInto(int from, const std::string& fromPath, std::string_view head,
                  const std::string& to, std::uint64_t limit, const std::stop_token& stop) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    return systemError("open", to, std::strerror(errno));
  }
  RecordTemporaryFile(to);
  fileCloser closer(fd);
  const auto fail = [&to](Error error) -> Status {
    RemoveTemporaryFile(to);
    return error;
  };
  if (Status wrote = writeAll(fd, to, head); !wrote) {
    return fail(wrote.error());
  }
  std::uint64_t copied = head.size();
  std::array<char, kCopyChunk> buffer{};
  for (;;) {
    if (stop.stop_requested()) {
      return fail(Error{"cancelled"});
    }
    const ssize_t n = readSome(from, buffer.data(), buffer.size());
    if (n < 0) {
      return fail(systemError("read", fromPath, std::strerror(errno)));
    }
    if (n == 0) {
      break;
    }
    copied += static_cast<std::uint64_t>(n);
    if (copied > limit) {  // the file grew since it was measured
      return fail(tooLarge(static_cast<double>(copied)));
    }
    if (Status wrote = writeAll(fd, to, {buffer.data(), static_cast<std::size_t>(n)}); !wrote) {
      return fail(wrote.error());
    }
  }
  if (closer.close() != 0) {
    return fail(systemError("close", to, std::strerror(errno)));
  }
  return {};
}

// The signatures of the two kinds the cover picker offers.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJpegSignature = "\xff\xd8\xff";

bool isPngOrJpeg(std::string_view head) {
  return head.starts_with(kPngSignature) || head.starts_with(kJpegSignature);
}

}  // namespace

std::string snapshotCoverPath() {
  return TempFilePath(fmt::sprintf("reelcraft-cover-%d.png", UnixNanos()));
}

std::string importedCoverPath(std::string_view chosenPath) {
  return TempFilePath(fmt::sprintf("reelcraft-cover-import-%d%s", UnixNanos(),
                                   std::string(paths::Extension(chosenPath))));
}

Expected<std::string> captureCoverFromFrameFile(const std::string& currentFrame) {
  if (currentFrame.empty()) {
    return Error{std::string(kNoFrameAvailable)};
  }
  const Expected<int> opened = utils::OpenRegularFile(currentFrame, O_RDONLY);
  if (!opened) {
    return systemError("open", currentFrame, opened.error().message);
  }
  const fileCloser closer(*opened);
  const std::string target = snapshotCoverPath();
  if (Status copied = streamInto(*opened, currentFrame, {}, target,
                                 std::numeric_limits<std::uint64_t>::max(), {});
      !copied) {
    return copied.error();
  }
  return target;
}

Expected<std::string> importCoverImage(const std::string& path, const std::stop_token& stop) {
  const Expected<int> opened = utils::OpenRegularFile(path, O_RDONLY);
  if (!opened) {
    return systemError("open", path, opened.error().message);
  }
  const int fd = *opened;
  const fileCloser closer(fd);
  const Expected<std::string> head = readHead(fd, path, kPngSignature.size());
  if (!head) {
    return head.error();
  }
  if (!isPngOrJpeg(*head)) {
    return Error{"not a PNG or JPEG image: " + path};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return systemError("stat", path, std::strerror(errno));
  }
  if (info.st_size > kMaxCoverBytes) {
    return tooLarge(static_cast<double>(info.st_size));
  }
  const std::string target = importedCoverPath(path);
  if (Status copied = streamInto(fd, path, *head, target, kMaxCoverBytes, stop); !copied) {
    return copied.error();
  }
  return target;
}

}  // namespace reelcraft
