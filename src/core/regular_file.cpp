#include "core/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reelcraft::utils {

Expected<int> OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) {
    // Without blocking, a FIFO that has no reader, a socket or a device without its driver
    // fails with ENXIO: none of them is a regular file.
    return Error{errno == ENXIO ? kNotARegularFile : std::strerror(errno)};
  }
  auto fail = [fd](const char* text) -> Error {
    ::close(fd);
    return Error{text};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return fail(std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return fail(kNotARegularFile);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    return fail(std::strerror(errno));
  }
  return fd;
}

}  // namespace reelcraft::utils
