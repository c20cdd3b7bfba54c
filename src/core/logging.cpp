/*
 * Turns each message into one timestamped, escaped line and appends it to the log file, with a
 * copy to standard error in verbose mode. Init picks and opens the file, Write builds and sends
 * the line, and Close ends file output. They share an atomic descriptor and an atomic verbose
 * flag, so Write reads both without a lock; mutexes guard just the stored path and the
 * standard-error copy. Before Init and after Close the descriptor is -1, and Write then skips the
 * file.
 */
#include "core/logging.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/regular_file.h"
#include "core/text.h"

namespace reelcraft::logging {
namespace {

std::atomic<int> logFd{-1};
std::atomic<bool> debugEnabled{false};

std::mutex& pathMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& filePathStorage() {
  static std::string path;
  return path;
}

std::mutex& stderrMutex() {
  static std::mutex mutex;
  return mutex;
}

// Sends the rest after a short write and retries after a signal; any other failure drops what is
// left, since there is nowhere to report it.
void writeFully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Both fields come from one clock reading, so the fraction belongs to the same second as the
// calendar fields.
struct LocalTime {
  timespec ts{};
  std::tm tm{};
};

LocalTime localNow() {
  LocalTime now;
  ::clock_gettime(CLOCK_REALTIME, &now.ts);
  ::localtime_r(&now.ts.tv_sec, &now.tm);
  return now;
}

// The sign is taken before abs, so hours and minutes split alike on both sides of zero: -12600
// gives 210 minutes, hence "-03:30".
std::string offsetText(int offsetSeconds) {
  if (offsetSeconds == 0) {
    return "Z";
  }
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const int minutes = std::abs(offsetSeconds) / 60;
  return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

// The standard-error writer's prefix: "[reelcraft] 2025/03/14 09:26:53.589793 ".
std::string stderrPrefix(const LocalTime& now) {
  return fmt::format("[reelcraft] {:04}/{:02}/{:02} {:02}:{:02}:{:02}.{:06} ",
                     now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour,
                     now.tm.tm_min, now.tm.tm_sec, now.ts.tv_nsec / 1000);
}

}  // namespace

std::string FormatTimestamp(std::int64_t unixSeconds, std::int64_t nanoseconds,
                            int utcOffsetSeconds) {
  // Adding the offset first lets gmtime_r yield local fields without consulting the process's time
  // zone.
  const time_t shifted = static_cast<time_t>(unixSeconds + utcOffsetSeconds);
  std::tm tm{};
  ::gmtime_r(&shifted, &tm);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanoseconds != 0) {
    // Padding to nine digits keeps the leading zeros: 5000000 becomes "005000000", then ".005"
    // once trimmed.
    std::string fraction = fmt::format("{:09}", nanoseconds);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.';
    text += fraction;
  }
  text += offsetText(utcOffsetSeconds);
  return text;
}

std::string NowTimestamp() {
  const LocalTime now = localNow();
  return FormatTimestamp(now.ts.tv_sec, now.ts.tv_nsec, static_cast<int>(now.tm.tm_gmtoff));
}

std::string NowSecondsTimestamp() {
  const LocalTime now = localNow();
  return FormatTimestamp(now.ts.tv_sec, 0, static_cast<int>(now.tm.tm_gmtoff));
}

void Init() {
  const char* env = std::getenv("REELCRAFT_LOG_FILE");
  std::string path = env != nullptr && *env != '\0' ? env : "reelcraft.log";
  {
    std::lock_guard lock(pathMutex());
    filePathStorage() = path;
  }
  const Expected<int> opened = utils::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!opened) {
    writeFully(STDERR_FILENO, fmt::format("reelcraft: cannot open log file {}: {}\n", path,
                                          opened.error().message));
  }
  // The new descriptor is in place before the old one is closed. A failed open stores -1, so a
  // repeated Init doesn't go on writing to the earlier file.
  const int old = logFd.exchange(opened ? *opened : -1);
  if (old >= 0) {
    ::close(old);
  }
}

void SetDebug(bool on) {
  // Stored before the message below, so switching on is echoed to standard error while switching
  // off reaches the file alone.
  debugEnabled.store(on);
  const char* env = std::getenv("REELCRAFT_DEBUG");
  Debug(SYS, "debug logging toggled -> %s (REELCRAFT_DEBUG=%s)", on ? "true" : "false",
        env != nullptr ? env : "");
}

bool DebugEnabled() {
  return debugEnabled.load();
}

void Write(Category cat, std::string_view message) {
  const LocalTime now = localNow();
  std::string line =
      FormatTimestamp(now.ts.tv_sec, now.ts.tv_nsec, static_cast<int>(now.tm.tm_gmtoff));
  line += ' ';
  line += cat;
  line += ' ';
  // Messages carry names, paths and tools' output, which anyone can fill: escaped here, so
  // that one entry is always one line and no text can pass for an entry of its own.
  utils::AppendUnprintableEscaped(line, message);
  line += '\n';
  if (const int fd = logFd.load(); fd >= 0) {
    // O_APPEND makes each write land at the end as a whole.
    (void)::write(fd, line.data(), line.size());
  }
  if (debugEnabled.load()) {
    const std::string copy = stderrPrefix(now) + line;
    // writeFully may need several writes, so the lock keeps copies from mixing.
    std::lock_guard lock(stderrMutex());
    writeFully(STDERR_FILENO, copy);
  }
}

void Close() {
  // Swapping in -1 makes a second Close do nothing.
  const int fd = logFd.exchange(-1);
  if (fd >= 0) {
    ::close(fd);
  }
}

std::string FilePath() {
  std::lock_guard lock(pathMutex());
  return filePathStorage();
}

}  // namespace reelcraft::logging
