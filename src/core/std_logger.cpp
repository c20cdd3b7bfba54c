/*
 * Builds the stamped line in memory first, then writes it to standard error, so stamp, message and
 * newline normally leave together.
 */
#include "core/std_logger.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace reelcraft::logging {

void StandardLine(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, length);
  line.append(message);
  line.push_back('\n');
  std::string_view rest = line;
  // A write may take only part of the line; the loop continues from the first unwritten byte and
  // retries after a signal.
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a closed or failing standard error loses the line, as the log does
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace reelcraft::logging
