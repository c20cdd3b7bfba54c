/*
 * Finds the application icon by trying a list of paths in order and reading the first file that
 * works into memory. AppIconCandidates builds the list, LoadIconFrom walks it and LoadAppIcon
 * joins the two. Read failures travel as Expected errors no further than LoadIconFrom, so its
 * caller sees only an icon or nullopt.
 */
#include "core/app_icon.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/error.h"
#include "core/logging.h"

namespace reelcraft::utils {
namespace {

namespace fs = std::filesystem;

const fs::path kIconPath = fs::path("assets") / "logo" / "RC_Icon.svg";
// The installed icon, below a data directory ("share").
const fs::path kInstalledIconPath =
    fs::path("icons") / "hicolor" / "scalable" / "apps" / "io.reelcraft.Reelcraft.svg";

Error errnoError(int number) {
  return Error{std::generic_category().message(number)};
}

// The whole file, or the reason it could not be read.
Expected<std::string> readWholeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errnoError(errno);
  }
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so the same read is tried again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // close may overwrite errno, so the reason of the failed read is saved first.
      const int readErrno = errno;
      ::close(fd);
      return errnoError(readErrno);
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

std::vector<fs::path> AppIconCandidates() {
  std::vector<fs::path> candidates{kIconPath};
  std::error_code ec;
  // With an error_code this does not throw; when the link cannot be read, only the first and the
  // last candidate remain.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) {
    candidates.push_back(exe.parent_path() / kIconPath);
    // bin/../share: an install found wherever its tree was moved or staged.
    candidates.push_back(exe.parent_path().parent_path() / "share" / kInstalledIconPath);
  }
  candidates.push_back(fs::path(REELCRAFT_INSTALL_DATADIR) / kInstalledIconPath);
  return candidates;
}

std::optional<IconResource> LoadIconFrom(const std::vector<std::filesystem::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // A path that is missing, or whose check fails, is passed over without a log line. A directory
    // gets past this test, but reading it fails and is logged.
    if (!fs::exists(candidate, ec)) {
      continue;
    }
    Expected<std::string> content = readWholeFile(candidate);
    if (!content) {
      logging::Debug(logging::UI, "failed to load icon %s: %s", candidate.string(),
                     content.error().message);
      continue;
    }
    return IconResource{candidate.filename().string(), std::move(*content)};
  }
  return std::nullopt;
}

std::optional<IconResource> LoadAppIcon() {
  return LoadIconFrom(AppIconCandidates());
}

}  // namespace reelcraft::utils
