/*
 * Guards change process-wide state (temporary directories, environment variables) in their
 * constructors and undo it in their destructors, so they must be nested and must outlive the code
 * that relies on them. Child programs go through RunProgram, which starts from the current
 * environment and therefore sees whatever the guards have set, including a PATH that puts a fake
 * tool first. The checks on other processes read /proc to find children and their states, and use
 * pidfds to signal or await one. Waiting for an outside event is done mostly by polling, with
 * Eventually supplying the bound for the folder move.
 */
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace reelcraft::testing {

// mkdtemp replaces the trailing X's inside the buffer it is given, so the pattern is a mutable
// string and holds the real path only after the call. temp_directory_path follows TMPDIR, so
// directories made while a ScopedTestTmpDir lives land inside its directory.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "reelcraft-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

// Every filesystem call takes an error code, so cleanup cannot throw on a filesystem error from a
// destructor. Each directory gets its owner permissions back before the iterator steps into it,
// which is what lets the walk enter one a test had locked.
TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests make files unreadable on purpose).
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

ScopedTestTmpDir::ScopedTestTmpDir() {
  if (const char* old = std::getenv("TMPDIR")) {
    old_ = old;
  }
  // The directory is made while TMPDIR still has its former value, so it sits beside other
  // temporary directories. Setting TMPDIR comes last, after creation can no longer fail.
  std::string pattern = (fs::temp_directory_path() / "reelcraft-test-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
  // Traversable by others, like the system temporary directory: some tests drop privileges.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  ::setenv("TMPDIR", path_.c_str(), 1);
}

ScopedTestTmpDir::~ScopedTestTmpDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
  // An unset variable and an empty one are different states, so a TMPDIR that was absent is
  // removed again instead of being set to an empty string.
  if (old_) {
    ::setenv("TMPDIR", old_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
  out << content;
}

// A file that cannot be opened gives an empty string, not an error. processState counts on this
// when a process has already gone.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<fs::path> StagedFiles(const fs::path& dir) {
  std::vector<fs::path> staged;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".part-") != std::string::npos) {
      staged.push_back(entry.path());
    }
  }
  // Directory iteration has no defined order, so sorting makes the result comparable between
  // calls.
  std::sort(staged.begin(), staged.end());
  return staged;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before the change, because the pointer from getenv may stop being
  // valid once the variable is set again.
  if (const char* old = std::getenv(name_.c_str())) {
    old_ = old;
  }
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

namespace {
// Gives "/tmp/a:/usr/bin" for the directory /tmp/a and a PATH of /usr/bin. With PATH unset or
// empty it gives the directory alone, since a trailing colon would add an empty entry, which means
// the current directory.
std::string pathWith(const fs::path& dir) {
  const char* old = std::getenv("PATH");
  return dir.string() + (old != nullptr && *old != '\0' ? ":" + std::string(old) : "");
}
}  // namespace

ScopedPathPrepend::ScopedPathPrepend(const fs::path& dir) : env_("PATH", pathWith(dir)) {}

// The installed tool is a small shell wrapper that passes the script's path first and then the
// caller's arguments, with "$@" keeping arguments that contain spaces whole. Its exec replaces the
// shell, so the process id the caller started is that of the fake tool itself.
fs::path InstallFakeTool(const fs::path& dir, const std::string& name, const std::string& script) {
  const fs::path scriptPath = dir / (name + ".script");
  WriteFile(scriptPath, script);
  const fs::path tool = dir / name;
  WriteFile(tool, "#!/bin/sh\nexec '" + std::string(REELCRAFT_FAKE_TOOL) + "' '" +
                      scriptPath.string() + "' \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return tool;
}

// A line "--" closes a run: the lines "-i", "a.mp4", "--", "-version", "--" give two runs, of two
// arguments and one. Lines after the last "--" are left out.
std::vector<std::vector<std::string>> RecordedRuns(const fs::path& file) {
  std::vector<std::vector<std::string>> runs;
  if (!fs::exists(file)) {
    return runs;
  }
  std::vector<std::string> run;
  for (std::string& line : SplitLines(ReadFile(file))) {
    if (line == "--") {
      runs.push_back(std::move(run));
      run.clear();
    } else {
      run.push_back(std::move(line));
    }
  }
  return runs;
}

// `command -v` prints nothing for an unknown tool, which gives an empty path. The name becomes
// part of a shell command, so it has to be a plain word.
fs::path RealTool(const std::string& name) {
  const std::string found = RunProgram({"sh", "-c", "command -v " + name}).out;
  return found.substr(0, found.find('\n'));
}

namespace {

// Installs the recording ffmpeg into `bin` (the real one found before `bin` goes first on
// PATH) and gives `bin` back, for the guard that puts it first.
const fs::path& withRecordingFfmpeg(const TempDir& bin, const fs::path& calls) {
  // RealTool must run before `bin` is on PATH; afterwards it would find the fake, whose script
  // would then exec itself again and again.
  InstallFakeTool(bin.path(), "ffmpeg",
                  "record " + calls.string() + "\nexec " + RealTool("ffmpeg").string() + "\n");
  return bin.path();
}

}  // namespace

// Members are initialised in declaration order: the directory, the path of the record, then the
// PATH guard, whose argument installs the tool first. Destruction runs backwards, so PATH is
// restored before the directory is deleted.
RecordingFfmpeg::RecordingFfmpeg()
    : calls_(bin_ / "calls"), path_(withRecordingFfmpeg(bin_, calls_)) {}

// Nothing is quoted, so an argument "a b" looks like two. The result is for comparing text, not
// for running.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const std::string& arg : args) {
    line += " " + arg;
  }
  return line;
}

// Builds the environment and argument arrays, spawns the program, drains both output pipes and
// then reaps it. When it cannot be started, exitCode stays -1 and err holds the system's message.
// `argv` needs at least the program's name.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, const fs::path& cwd) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Only the first equals sign separates name and value, so "A=b=c" becomes A with the value
    // "b=c".
    auto eq = entry.find('=');
    if (eq != std::string::npos) {
      merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [key, value] : env) {
    if (value.empty()) {
      merged.erase(key);
    } else {
      merged[key] = value;
    }
  }
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : merged) {
    envStrings.push_back(key + "=" + value);
  }
  // The pointers refer into envStrings, so they are taken only once that vector is complete; a
  // later push_back could move the strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& s : envStrings) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  std::vector<char*> args;
  for (auto& a : argvCopy) {
    args.push_back(a.data());
  }
  args.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these pipe ends out of children that other threads spawn meanwhile. A
  // stray write end held there would delay end-of-file here until that child ended. The dup2
  // copies on 1 and 2 do not carry the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (!cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  pid_t pid = -1;
  // The spawn call returns the error number itself instead of setting errno, hence strerror(rc)
  // below.
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunResult result;
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = std::strerror(rc);
    return result;
  }
  // Both pipes are served in one loop: reading one to its end first could deadlock with a child
  // blocked on the other, full one.
  std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // A hang-up can arrive without POLLIN, and the read then returns 0, which closes that side.
      // Setting its descriptor to -1 makes poll skip it from then on.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status of 3 stays 3, while death by SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

fs::path ReelcraftBinary() {
  return REELCRAFT_BINARY;
}

RunResult RunReelcraft(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const fs::path& cwd) {
  std::vector<std::string> argv{ReelcraftBinary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, env, cwd);
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count - 1;  // the iterator's own descriptor
}

// Two stop states are involved: `own` belongs to the returned thread and ends the polling, while
// `source` shares its state with the caller's and is the one being triggered. A child that already
// runs triggers it at once.
std::jthread StopOnceAChildRuns(std::stop_source source) {
  return std::jthread([source](std::stop_token own) mutable {
    while (!own.stop_requested()) {
      if (!ChildProcesses().empty()) {
        source.request_stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

namespace {

// The state letter of a process ("R", "S", "T" for stopped, "Z") and its command name.
std::pair<char, std::string> processState(int pid) {
  const std::string stat = ReadFile(fs::path("/proc") / std::to_string(pid) / "stat");
  // The command name may itself contain spaces or parentheses, so it spans from the first "(" to
  // the last ")". In "12 (ffmpeg) T 7" these are at 3 and 10, giving the name "ffmpeg" and the
  // state at index 12.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) {
    return {'?', ""};
  }
  return {stat[close + 2], stat.substr(open + 1, close - open - 1)};
}

}  // namespace

bool MoveFolderWhileFfmpegWrites(const fs::path& folder, const fs::path& moved,
                                 const std::function<void()>& meanwhile) {
  int ffmpeg = 0;
  const bool writing = Eventually([&] {
    const std::vector<int> children = ChildProcesses();
    std::error_code ec;
    // Exactly one child is required, so that the id found can only be the writer's. The folder is
    // checked first because StagedFiles throws when it does not exist.
    if (children.size() != 1 || !fs::exists(folder, ec)) {
      return false;
    }
    const std::vector<fs::path> staged = StagedFiles(folder);
    // An empty staged file has been opened but not yet written to. The error code is tested after
    // the size, because a failed file_size returns a huge value, not 0.
    if (staged.size() != 1 || fs::file_size(staged[0], ec) == 0 || ec) {
      return false;
    }
    ffmpeg = children[0];
    return true;
  });
  // Signalled through a pidfd, which cannot reach another process that took the id.
  const int pidFd = writing ? static_cast<int>(::syscall(SYS_pidfd_open, ffmpeg, 0)) : -1;
  if (pidFd < 0) {
    return false;
  }
  ::syscall(SYS_pidfd_send_signal, pidFd, SIGSTOP, nullptr, 0);
  // The stop signal takes effect asynchronously, so the rename waits until the state reads "T".
  // The name is checked afterwards, and the folder is moved and the process continued even when
  // either check fails.
  const bool stopped =
      Eventually([&] { return processState(ffmpeg).first == 'T'; }, std::chrono::seconds(10)) &&
      processState(ffmpeg).second == "ffmpeg";
  fs::rename(folder, moved);
  if (meanwhile) {
    meanwhile();
  }
  ::syscall(SYS_pidfd_send_signal, pidFd, SIGCONT, nullptr, 0);
  ::close(pidFd);
  return stopped;
}

// The lambda copies both paths, since the references may not outlive the constructor. caught_ is
// declared before thread_, so it exists before the thread starts and until the thread has been
// joined.
FolderMover::FolderMover(const fs::path& folder, const fs::path& moved,
                         std::function<void()> meanwhile)
    : thread_([this, folder, moved, meanwhile = std::move(meanwhile)] {
        caught_ = MoveFolderWhileFfmpegWrites(folder, moved, meanwhile);
      }) {}

// Joining makes the result final. It can be called once only, because joining a thread a second
// time throws.
bool FolderMover::Caught() {
  thread_.join();
  return caught_;
}

std::vector<int> ChildProcesses() {
  return ChildProcessesOf(::getpid());
}

std::vector<int> ChildProcessesOf(int self) {
  // Scans /proc for processes whose parent is `self`; zombies still list their parent.
  std::vector<int> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Process directories have purely numeric names; other entries of /proc are passed over, which
    // also keeps stoi from failing on them.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // Read with plain calls: a process that ends between the open and the read makes the read
    // fail (ESRCH), which a stream would turn into an exception.
    std::string stat;
    if (const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      std::array<char, 1024> buffer{};
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      ::close(fd);
      if (n > 0) {
        stat.assign(buffer.data(), static_cast<size_t>(n));
      }
    }
    // The parent's id is the second field after the name: "812 (ffmpeg) S 640" gives the state S
    // and the parent 640. Searching from the end copes with a ")" within the name.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    if (parent == self) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// The descriptor is -1 when the process no longer exists; then watching() is false and the
// destructor does nothing.
WatchedProcess::WatchedProcess(int pid)
    : pidFd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

WatchedProcess::~WatchedProcess() {
  if (pidFd_ >= 0) {
    ::syscall(SYS_pidfd_send_signal, pidFd_, SIGKILL, nullptr, 0);
    ::close(pidFd_);
  }
}

// False can also mean that nothing is being watched, so check watching() first. A wait interrupted
// by a signal starts again with the full bound.
bool WatchedProcess::EndsWithin(std::chrono::milliseconds bound) const {
  if (pidFd_ < 0) {
    return false;
  }
  // A pidfd turns readable once its process has exited, whoever its parent is.
  pollfd fd{pidFd_, POLLIN, 0};
  int ready = -1;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(bound.count()));
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (fd.revents & POLLIN) != 0;
}

// The condition is tried before the clock is looked at, so it runs at least once even with a zero
// limit. The steady clock keeps changes of the system time from affecting the deadline.
bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds giveUp,
                std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + giveUp;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// "a\n\nb\n" gives "a", "" and "b": blank lines inside the text are kept, and empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace reelcraft::testing
