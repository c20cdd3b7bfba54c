#include "core/media/cover_art.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/printf.h>

#include "core/media/temp_paths.h"
#include "core/paths.h"
#include "core/regular_file.h"

namespace reelcraft {

namespace {

Error systemError(std::string_view op, const std::string& path, std::string_view reason) {
  return Error{fmt::format("{} {}: {}", op, path, reason)};
}

// The whole file; anything but a regular file is refused without waiting on it.
Expected<std::string> readWhole(const std::string& path) {
  const Expected<int> opened = utils::OpenRegularFile(path, O_RDONLY);
  if (!opened) {
    return systemError("open", path, opened.error().message);
  }
  const int fd = *opened;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return systemError("read", path, std::strerror(err));
    }
    if (n == 0) {
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// Writes `data` to a new file at `path` (0644 before the process's mask). A failed write
// removes what it started, so no half picture is left to be mistaken for a cover.
Status writeNew(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    return systemError("open", path, std::strerror(errno));
  }
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return systemError("write", path, std::strerror(err));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return systemError("close", path, std::strerror(err));
  }
  return {};
}

Expected<std::string> copyTo(const std::string& from, const std::string& to) {
  Expected<std::string> data = readWhole(from);
  if (!data) {
    return data.error();
  }
  if (Status wrote = writeNew(to, *data); !wrote) {
    return wrote.error();
  }
  return to;
}

// The signatures of the two kinds the cover picker offers.
bool isPngOrJpeg(std::string_view data) {
  constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
  constexpr std::string_view jpeg = "\xff\xd8\xff";
  return data.starts_with(png) || data.starts_with(jpeg);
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
  return copyTo(currentFrame, snapshotCoverPath());
}

Expected<std::string> importCoverImage(const std::string& path) {
  Expected<std::string> data = readWhole(path);
  if (!data) {
    return data.error();
  }
  if (!isPngOrJpeg(*data)) {
    return Error{"not a PNG or JPEG image: " + path};
  }
  const std::string target = importedCoverPath(path);
  if (Status wrote = writeNew(target, *data); !wrote) {
    return wrote.error();
  }
  return target;
}

}  // namespace reelcraft
