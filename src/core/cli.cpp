#include "core/cli.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/logging.h"
#include "core/modules.h"
#include "core/regular_file.h"
#include "core/text.h"

namespace reelcraft {
namespace {

void writeStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

using Handler = void (*)(const std::vector<std::string>&);

template <Handler handler>
Status runModule(const std::vector<std::string>& args) {
  handler(args);
  return Status::Ok();
}

Status runHelp(const std::vector<std::string>& /*args*/) {
  printUsage();
  return Status::Ok();
}

Status runLogs(const std::vector<std::string>& /*args*/) {
  return runLogsCLI();
}

struct Command {
  std::string_view name;
  Status (*run)(const std::vector<std::string>&);
};

constexpr std::array kCommands{
    Command{"help", runHelp},
    Command{"logs", runLogs},
    Command{"convert", runConvertCLI},
    Command{"combine", runCombineCLI},
    Command{"merge", runCombineCLI},
    Command{"trim", runModule<modules::HandleTrim>},
    Command{"filters", runModule<modules::HandleFilters>},
    Command{"upscale", runModule<modules::HandleUpscale>},
    Command{"audio", runModule<modules::HandleAudio>},
    Command{"thumb", runModule<modules::HandleThumb>},
    Command{"inspect", runModule<modules::HandleInspect>},
};

const char* lastLineFeed(const char* begin, const char* end) {
  return static_cast<const char*>(::memrchr(begin, '\n', static_cast<size_t>(end - begin)));
}

// Keeps the last kLogTailLines lines of a file fed in large chunks, and refuses a line of
// kMaxLogLineLength bytes or more anywhere in it. Memory stays bounded by the kept lines plus
// one unfinished line, whatever the size of the file.
//
// Neither job needs every line feed. A line is too long exactly when some window of
// kMaxLogLineLength bytes starting at a line's first byte holds no line feed; stepping from
// window to window by the last line feed in each touches only the bytes behind it. The kept
// lines are the last ones of each chunk, found backwards from its end.
class LogTail {
 public:
  LogTail() : kept_(kLogTailLines) {}

  // False when a line reaches kMaxLogLineLength.
  bool Feed(const char* data, size_t size) {
    const char* const end = data + size;
    // The open line started partial_.size() bytes before this chunk.
    const char* lineStart = data;
    size_t carried = partial_.size();
    while (static_cast<size_t>(end - lineStart) + carried >= kMaxLogLineLength) {
      const char* windowEnd = lineStart + (kMaxLogLineLength - carried);
      const char* lf = lastLineFeed(lineStart, windowEnd);
      if (lf == nullptr) {
        return false;
      }
      lineStart = lf + 1;
      carried = 0;
    }

    const char* last = lastLineFeed(data, end);
    if (last == nullptr) {
      partial_.append(data, size);
      return true;  // shorter than the limit, checked above
    }
    keepLastLines(data, last);
    partial_.assign(last + 1, static_cast<size_t>(end - last - 1));
    return true;
  }

  // Takes a last line that has no line feed.
  void Finish() {
    if (!partial_.empty()) {
      keep(partial_, {});
      partial_.clear();
    }
  }

  size_t Count() const { return count_; }

  // The kept lines, oldest first, each followed by a line feed.
  void AppendTo(std::string& out) const {
    const size_t start = (next_ + kLogTailLines - count_) % kLogTailLines;
    for (size_t i = 0; i < count_; ++i) {
      out += kept_[(start + i) % kLogTailLines];
      out += '\n';
    }
  }

 private:
  // Keeps the last lines of a chunk whose last line feed is at `last`; the first line of the
  // chunk continues partial_.
  void keepLastLines(const char* data, const char* last) {
    // ends_[0] is the chunk's last line feed; each further entry is the one before.
    size_t found = 1;
    ends_[0] = last;
    while (found <= kLogTailLines) {
      const char* previous = lastLineFeed(data, ends_[found - 1]);
      if (previous == nullptr) {
        break;
      }
      ends_[found++] = previous;
    }
    // With kLogTailLines + 1 line feeds found, the oldest only marks where the first kept
    // line begins; otherwise the oldest kept line is the chunk's first and continues partial_.
    const bool fromChunkStart = found <= kLogTailLines;
    for (size_t i = found; i-- > 0;) {
      if (i == found - 1) {
        if (fromChunkStart) {
          keep(partial_, std::string_view(data, static_cast<size_t>(ends_[i] - data)));
        }
        continue;
      }
      const char* begin = ends_[i + 1] + 1;
      keep({}, std::string_view(begin, static_cast<size_t>(ends_[i] - begin)));
    }
  }

  void keep(std::string_view head, std::string_view rest) {
    std::string& line = kept_[next_];
    line.assign(head);
    line.append(rest);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    next_ = (next_ + 1) % kLogTailLines;
    if (count_ < kLogTailLines) {
      ++count_;
    }
  }

  std::vector<std::string> kept_;  // ring of the last lines
  size_t next_ = 0;                // slot of the next line
  size_t count_ = 0;
  std::string partial_;  // the line still open at the end of the last chunk
  std::array<const char*, kLogTailLines + 1> ends_{};  // line feeds of the current chunk
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Status runCLI(const std::vector<std::string>& args) {
  if (args.empty()) {
    return Error{"no command given"};
  }
  const std::string command = utils::ToLowerUnicode(args.front());
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  logging::Debug(logging::CLI, "command=%s args=%s", command, utils::ListText(rest));
  for (const Command& entry : kCommands) {
    if (entry.name == command) {
      return entry.run(rest);
    }
  }
  return Error{"unknown command " + utils::Quote(command)};
}

bool isOpenFilesRequest(const std::vector<std::string>& args) {
  if (args.empty()) {
    return false;
  }
  const std::string command = utils::ToLowerUnicode(args.front());
  for (const Command& entry : kCommands) {
    if (entry.name == command) {
      return false;
    }
  }
  for (const std::string& arg : args) {
    std::error_code ec;
    if (arg.empty() || !std::filesystem::exists(arg, ec)) {
      return false;
    }
  }
  return true;
}

Status runConvertCLI(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return Error{
        "convert requires input and output files (e.g. reelcraft convert input.avi "
        "output.mp4)"};
  }
  const std::string& input = args[0];
  const std::string& output = args[1];
  logging::Debug(logging::FFMPEG, "convert input=%s output=%s", input, output);
  modules::HandleConvert({input, output});
  return Status::Ok();
}

Status runCombineCLI(const std::vector<std::string>& args) {
  if (args.empty()) {
    return Error{
        "combine requires input files and an output (e.g. reelcraft combine clip1.mov "
        "clip2.wav / final.mp4)"};
  }
  Expected<IOArgs> split = splitIOArgs(args);
  if (!split) {
    return split.error();
  }
  if (split->inputs.empty() || split->outputs.empty()) {
    return Error{"combine expects one or more inputs, '/', then an output file"};
  }
  logging::Debug(logging::FFMPEG, "combine inputs=%s output=%s", utils::ListText(split->inputs),
                 utils::ListText(split->outputs));
  std::vector<std::string> files = split->inputs;
  files.insert(files.end(), split->outputs.begin(), split->outputs.end());
  modules::HandleMerge(files);
  return Status::Ok();
}

Expected<IOArgs> splitIOArgs(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "/") {
      const auto separator = args.begin() + static_cast<std::ptrdiff_t>(i);
      return IOArgs{{args.begin(), separator}, {separator + 1, args.end()}};
    }
  }
  return Error{"missing '/' separator between inputs and outputs"};
}

Status runLogsCLI() {
  const std::string path = logging::FilePath();
  if (path.empty()) {
    return Error{"log file unavailable"};
  }
  logging::Debug(logging::CLI, "reading logs from %s", path);

  // A FIFO or a device may never reach its end: only a regular file is read.
  Expected<int> opened = utils::OpenRegularFile(path, O_RDONLY);
  if (!opened) {
    return Error{fmt::format("open {}: {}", path, opened.error().message)};
  }
  const FileDescriptor file(*opened);
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  // Large reads: each one costs a system call and a backwards search for its last lines.
  constexpr size_t kChunk = 1 << 20;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  LogTail tail;
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error{fmt::format("read {}: {}", path, std::strerror(errno))};
    }
    if (n == 0) {
      break;
    }
    if (!tail.Feed(buffer.get(), static_cast<size_t>(n))) {
      return Error{fmt::format("read {}: line too long (64 KiB or more)", path)};
    }
  }
  tail.Finish();

  std::string out = fmt::format("--- showing last {} log lines from {} ---\n", tail.Count(), path);
  tail.AppendTo(out);
  writeStdout(out);
  return Status::Ok();
}

void printUsage() {
  std::string text =
      "Usage:\n"
      "  reelcraft convert <input> <output>\n"
      "  reelcraft combine <in1> <in2> ... / <output>\n"
      "  reelcraft trim <args>\n"
      "  reelcraft filters <args>\n"
      "  reelcraft upscale <args>\n"
      "  reelcraft audio <args>\n"
      "  reelcraft thumb <args>\n"
      "  reelcraft inspect <args>\n"
      "  reelcraft logs                 # tail recent log lines\n"
      "  reelcraft            # launch GUI\n"
      "\n"
      "Set REELCRAFT_DEBUG=1 or pass -debug for verbose logs.\n";
  text +=
      "Logs are written to " + logging::FilePath() + " or set REELCRAFT_LOG_FILE to override.\n";
  writeStdout(text);
}

void logDisplayServer() {
  const std::string wayland = envText("WAYLAND_DISPLAY");
  const std::string x11 = envText("DISPLAY");
  if (!wayland.empty()) {
    logging::Debug(logging::UI, "Wayland display server detected: WAYLAND_DISPLAY=%s", wayland);
  } else if (!x11.empty()) {
    logging::Debug(logging::UI, "X11 display server detected: DISPLAY=%s", x11);
  } else {
    logging::Debug(logging::UI,
                   "No display server detected (DISPLAY and WAYLAND_DISPLAY are empty); GUI may "
                   "not be visible in headless mode");
  }
  if (const std::string session = envText("XDG_SESSION_TYPE"); !session.empty()) {
    logging::Debug(logging::UI, "Session type: %s", session);
  }
}

}  // namespace reelcraft
