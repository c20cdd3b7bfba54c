#pragma once

// The application's one diagnostic channel: every line goes to the log file (when it could
// be opened) and, in verbose mode, to standard error as well.
//
// Thread contract: Init, SetDebug and Close are called by the entry point only, before and
// after any background work; Debug may be called from any thread at any time. Each line is
// formatted completely and reaches the file in a single write(2), so concurrent lines never
// interleave. The standard-error copy is serialised by a mutex of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/printf.h>

namespace reelcraft::logging {

// A category is written verbatim, square brackets included, in front of every message.
using Category = std::string_view;
inline constexpr Category SYS = "[SYS]";
inline constexpr Category UI = "[UI]";
inline constexpr Category MODULE = "[MODULE]";
inline constexpr Category FFMPEG = "[FFMPEG]";
inline constexpr Category CLI = "[CLI]";

// Chooses the file from REELCRAFT_LOG_FILE (default "reelcraft.log" in the working
// directory) and opens it for appending with mode 0644, without ever blocking: anything but a
// regular file (a FIFO, a device) is refused. A failure is reported once on standard error;
// the run goes on without a file.
void Init();

// Turns verbose mode on or off and logs the change.
void SetDebug(bool on);

bool DebugEnabled();

// Writes one finished message under a category. Never fails; write errors are ignored.
// Control characters (line feeds included), backslashes, other unprintable code points and
// bytes that are not UTF-8 are written as the escapes of utils::Quote, so that an entry is
// always one line of the file, whatever names or tool output the message holds.
void Write(Category cat, std::string_view message);

// printf-style logging: Debug(logging::SYS, "added job %s", id). Lists and quoted texts are
// formatted by the caller (utils::ListText, utils::Quote) and passed as %s.
template <typename... Args>
void Debug(Category cat, std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    Write(cat, format);
  } else {
    std::string message;
    try {
      message = fmt::sprintf(format, args...);
    } catch (const std::exception& e) {
      message = std::string(format) + " (bad log format: " + e.what() + ")";
    }
    Write(cat, message);
  }
}

// Closes the log file; later lines are lost.
void Close();

// The path chosen by Init, also when opening it failed.
std::string FilePath();

// The file line's timestamp: 2025-03-14T09:26:53.5897932+01:00 (trailing zeros of the
// fraction dropped, no point when it is zero, "Z" for a zero offset).
std::string FormatTimestamp(std::int64_t unixSeconds, std::int64_t nanoseconds,
                            int utcOffsetSeconds);

// The current local time rendered by FormatTimestamp.
std::string NowTimestamp();

// The current local time to the second: 2025-03-14T09:26:53+01:00.
std::string NowSecondsTimestamp();

}  // namespace reelcraft::logging
