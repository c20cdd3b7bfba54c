#include "core/playback/ffplay_controller.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stop_token>
#include <utility>

#include <fmt/printf.h>

#include "core/look_path.h"
#include "core/playback/player_window.h"
#include "core/process.h"
#include "core/std_logger.h"
#include "core/text.h"

namespace reelcraft::player {

using namespace std::chrono_literals;

namespace {
constexpr std::size_t inputCopyLimit = 4096;
}  // namespace

// One started ffplay and what the controller and its background tasks share about it.
struct PlayerChild {
  // Started by the controller, then waited for (pumped) by the exit watcher only; its input
  // is written by the controller under its lock; Kill is safe from any thread.
  process::Process process;
  // Fired: the child is killed and the window task gives up.
  std::stop_source cancel;
  // Bytes written to its standard input so far; guarded by the controller's lock.
  std::size_t inputBytes = 0;
  WindowTarget window;  // the target it was started with; read-only after the start
  pid_t pid = -1;       // read-only after the start

  // The player window, once found by the window task or by a key send. ffplay reads nothing
  // from its standard input, so keys go to this window as key events. A player started
  // paused owes its window a pause key, delivered before any other key, exactly once.
  std::mutex windowMu;
  std::string windowId;            // guarded by windowMu
  bool startPausePending = false;  // guarded by windowMu

  // Raised by the exit watcher once the child has been waited for (reaped).
  std::mutex exitMu;
  std::condition_variable exitCv;
  bool exited = false;  // guarded by exitMu

  // Remembers the window once it is found (a search when it is not known yet) and pays the
  // pause owed; empty when no window could be found. windowMu held.
  std::string windowLocked(const std::stop_token& stop) {
    if (windowId.empty()) {
      windowId = SearchPlayerWindow(pid, stop);
      if (!windowId.empty() && startPausePending) {
        startPausePending = false;
        (void)SendKeyToWindow(windowId, keyPause);
      }
    }
    return windowId;
  }

  // Writes a key to standard input. ffplay never reads it, so the bytes stay in the pipe:
  // past one page (the smallest pipe capacity) the copy is dropped, so that no write can
  // block on a full pipe. Controller's lock held.
  bool writeKeyToInput(char key) {
    if (inputBytes >= inputCopyLimit) {
      return true;
    }
    ++inputBytes;
    return process.WriteInput(std::string_view(&key, 1));
  }

  bool hasExited() {
    const std::lock_guard lock(exitMu);
    return exited;
  }
  // Waits until the exit watcher has reaped the child; false when `bound` passed first.
  bool waitExited(std::chrono::milliseconds bound) {
    std::unique_lock lock(exitMu);
    return exitCv.wait_for(lock, bound, [this] { return exited; });
  }
};

namespace {

// How long Stop lets ffplay end by its quit key before it kills it.
constexpr auto quitGrace = 1s;
// How long the window task looks for the player window: a player that shows none by then
// (a file it cannot open) ends soon anyway.
constexpr auto windowSearchBound = 30s;
constexpr auto windowSearchInterval = 50ms;

// How long a killed child may take to be reaped before the caller gives up waiting.
constexpr auto reapBound = 10s;

// Sleeps for `span` unless `stop` is requested first; false when it was.
bool sleepUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds span) {
  std::mutex mu;
  std::condition_variable_any wake;
  std::unique_lock lock(mu);
  return !wake.wait_for(lock, stop, span, [] { return false; }) && !stop.stop_requested();
}

// "exit status 1", "signal: killed"; empty when the run said nothing about how it ended.
std::string statusText(const process::Result& result) {
  if (result.signal != 0) {
    return result.cancelled || result.timedOut ? "signal: killed" : result.error;
  }
  if (result.exitCode >= 0) {
    return "exit status " + std::to_string(result.exitCode);
  }
  return {};
}

std::string exitLine(const process::Result& result) {
  const std::string status = statusText(result);
  const std::string err(utils::TrimSpace(result.err));
  if (!result.ok()) {
    return err.empty()
               ? fmt::sprintf("[ffplay] exit error: %s (%s)", result.error, status)
               : fmt::sprintf("[ffplay] exit error: %s (%s) stderr=%s", result.error, status, err);
  }
  return err.empty() ? fmt::sprintf("[ffplay] exit: %s", status)
                     : fmt::sprintf("[ffplay] exit: %s stderr=%s", status, err);
}

// The window task of one child: waits for the player window (ffplay opens it only once it
// has read the file's first frames), remembers it, pays the pause owed by a paused start,
// and places it over the video area when a size was asked for. Takes no controller lock.
void findAndPlaceWindow(PlayerChild& child) {
  const std::stop_token stop = child.cancel.get_token();
  if (!sleepUnlessStopped(stop, 120ms)) {
    return;
  }
  const auto giveUp = std::chrono::steady_clock::now() + windowSearchBound;
  std::string window;
  while (window.empty() && std::chrono::steady_clock::now() < giveUp) {
    {
      const std::lock_guard lock(child.windowMu);
      window = child.windowLocked(stop);
    }
    if (window.empty() && !sleepUnlessStopped(stop, windowSearchInterval)) {
      return;
    }
  }
  if (!window.empty() && child.window.w > 0 && child.window.h > 0) {
    PlaceWindow(window, child.window, stop);
  }
}

}  // namespace

std::unique_ptr<Controller> New() {
  return std::make_unique<ffplayController>();
}

ffplayController::ffplayController()
    : seekWorker_([this](const std::stop_token& stop) { runSeeks(stop); }) {}

ffplayController::~ffplayController() {
  seekWorker_.request_stop();
  if (seekWorker_.joinable()) {
    seekWorker_.join();
  }
  std::vector<Task> tasks;
  {
    const std::lock_guard lock(mu_);
    stopLocked();
    tasks = std::move(tasks_);
  }
  // Outside the lock: an exit watcher takes it as its last step.
  for (Task& task : tasks) {
    if (task.thread.joinable()) {
      task.thread.join();
    }
  }
}

void ffplayController::Close() {
  const std::lock_guard lock(mu_);
  stopLocked();
}

Status ffplayController::FullScreen() {
  return send(keyFullscreen);
}

Status ffplayController::Load(const std::string& path, double offset) {
  const std::lock_guard lock(mu_);
  path_ = path;
  if (volume_ == 0) {
    volume_ = 100;
  }
  paused_ = true;
  return startLocked(offset);
}

Status ffplayController::Pause() {
  const std::lock_guard lock(mu_);
  if (!paused_) {
    if (Status sent = sendLocked(keyPause); !sent) {
      return sent;
    }
  }
  paused_ = true;
  return {};
}

Status ffplayController::Play() {
  const std::lock_guard lock(mu_);
  if (paused_ && !dropStartPauseLocked()) {
    {
      Status sent = sendLocked(keyPause);
      if (!sent) {
        return sent;
      }
    }
  }
  paused_ = false;
  return {};
}

bool ffplayController::dropStartPauseLocked() {
  // Only where keys can reach a window: without one, Play fails as every key does.
  if (!runningLocked() || !X11Reachable()) {
    return false;
  }
  PlayerChild& child = *cmd_;
  const std::lock_guard windowLock(child.windowMu);
  if (!child.windowId.empty() || !child.startPausePending) {
    return false;
  }
  // The window is not up yet: rather than pausing it when it shows and then playing it (a
  // key that would find no window now), the start simply plays.
  child.startPausePending = false;
  (void)cmd_->writeKeyToInput(keyPause);
  return true;
}

Status ffplayController::Seek(double offset) {
  const std::lock_guard lock(mu_);
  if (path_.empty()) {
    return Error{"no source loaded"};
  }
  seekAt_ = offset > 0 ? offset : 0;  // also 0 for NaN
  seekDue_ = Clock::now() + 90ms;
  seekWake_.notify_all();
  return {};
}

Status ffplayController::SetVolume(double level) {
  const std::lock_guard lock(mu_);
  if (std::isnan(level)) {
    return Error{"volume is not a number"};
  }
  // Clamped as a double first: a huge level would overflow the integer.
  const int target = static_cast<int>(std::trunc(std::clamp(level + 0.5, 0.0, 100.0)));
  if (target == volume_) {
    return {};
  }
  const int old = volume_;
  volume_ = target;
  if (!runningLocked()) {
    return {};  // applied as "-volume" at the next start
  }
  const int diff = target - old;
  const char key = diff > 0 ? keyVolUp : keyVolDown;
  const int count = std::abs(diff);
  for (int i = 0; i < count; ++i) {
    if (Status sent = sendLocked(key); !sent) {
      return sent;
    }
    if (count > 8) {
      std::this_thread::sleep_for(8ms);
    }
  }
  return {};
}

void ffplayController::SetWindow(int x, int y, int w, int h) {
  const std::lock_guard lock(mu_);
  window_ = WindowTarget{x, y, w, h};
}

Status ffplayController::Stop() {
  const std::lock_guard lock(mu_);
  if (!runningLocked()) {
    return Error{"ffplay not running"};
  }
  // The key lets ffplay close its window and sound device itself; a player that has not
  // ended after the grace (no window to take the key, a hung player) is killed. Either way
  // it has been reaped when Stop returns; the exit watcher then clears the state.
  (void)sendLocked(keyQuit);
  if (!cmd_->waitExited(quitGrace)) {
    cmd_->cancel.request_stop();
    (void)cmd_->waitExited(reapBound);
  }
  return {};
}

Status ffplayController::send(char key) {
  const std::lock_guard lock(mu_);
  return sendLocked(key);
}

bool ffplayController::runningLocked() const {
  return cmd_ && !cmd_->hasExited();
}

Status ffplayController::sendLocked(char key) {
  if (!runningLocked()) {
    return Error{"ffplay not running"};
  }
  // Written to standard input as well, for a player that reads its commands there.
  if (!cmd_->writeKeyToInput(key)) {
    return Error{"ffplay input closed"};
  }
  if (!X11Reachable()) {
    return Error{"cannot send a key to ffplay: no X11 display to reach its window"};
  }
  PlayerChild& child = *cmd_;
  const std::lock_guard windowLock(child.windowMu);
  const std::string window = child.windowLocked(child.cancel.get_token());
  if (window.empty()) {
    return Error{"cannot send a key to ffplay: no window titled \"" +
                 std::string(playerWindowTitle) + "\" found"};
  }
  return SendKeyToWindow(window, key);
}

Status ffplayController::startLocked(double offset) {
  const Expected<std::string> program = process::LookPath("ffplay");
  if (!program) {
    return Error::Wrap("ffplay not found in PATH", program.error());
  }
  if (utils::TrimSpace(path_).empty()) {
    return Error{"no input path set"};
  }
  const std::string path = path_;
  const bool paused = paused_;
  stopLocked();
  path_ = path;
  paused_ = paused;

  auto child = std::make_shared<PlayerChild>();
  child->window = window_;
  child->startPausePending = paused_;
  const FfplayLaunch launch = PlanFfplayLaunch(path, offset, volume_, window_);
  process::Command command;
  command.argv.push_back(*program);
  command.argv.insert(command.argv.end(), launch.args.begin(), launch.args.end());
  command.input = process::Input::Pipe;
  command.output = process::Output::Discard;
  command.errorOutput = process::ErrorOutput::Capture;
  command.extraEnv = launch.extraEnv;
  child->process = process::Process::Start(command);
  if (!child->process.started()) {
    // Nothing can have been collected from a child that never ran: the start error alone.
    child->cancel.request_stop();
    return Error{child->process.Wait().error};
  }
  child->pid = child->process.pid();
  logging::StandardLine(StartLogLine(child->pid, launch.args, window_, offset, volume_));
  cmd_ = child;

  if (X11Reachable()) {
    startTaskLocked([child] { findAndPlaceWindow(*child); });
  }
  startTaskLocked([this, child] { watchExit(child); });

  if (paused_) {
    // On standard input only: the window that takes keys is not there yet; the window task
    // delivers the pause to it once it shows.
    std::this_thread::sleep_for(20ms);
    (void)cmd_->writeKeyToInput(keyPause);
  }
  return {};
}

void ffplayController::stopLocked() {
  if (cmd_) {
    (void)cmd_->writeKeyToInput(keyQuit);
    cmd_->cancel.request_stop();
    // The watcher reaps the killed child without needing the lock: once it has, no zombie
    // of this player is left when the caller goes on.
    (void)cmd_->waitExited(reapBound);
  }
  clearLocked();
}

void ffplayController::clearLocked() {
  cmd_.reset();
  path_.clear();
  paused_ = false;
  seekDue_.reset();
}

void ffplayController::startTaskLocked(std::function<void()> body) {
  // Finished tasks are joined here, so the list holds only live ones and those about to end.
  std::erase_if(tasks_, [](Task& task) {
    if (!task.done->load()) {
      return false;
    }
    task.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back(Task{std::jthread([body = std::move(body), done] {
                          body();
                          done->store(true);
                        }),
                        done});
}

void ffplayController::watchExit(const std::shared_ptr<PlayerChild>& child) {
  const process::Result result = child->process.Wait(child->cancel.get_token());
  logging::StandardLine(exitLine(result));
  {
    const std::lock_guard lock(child->exitMu);
    child->exited = true;
  }
  child->exitCv.notify_all();
  child->cancel.request_stop();
  const std::lock_guard lock(mu_);
  if (cmd_ == child) {
    clearLocked();
  }
}

void ffplayController::runSeeks(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (!seekDue_) {
      seekWake_.wait(lock, stop, [this] { return seekDue_.has_value(); });
      continue;
    }
    const Clock::time_point due = *seekDue_;
    if (Clock::now() < due) {
      // Woken early by a newer seek (a later due time) or by stop.
      seekWake_.wait_until(lock, stop, due, [this, due] { return seekDue_ != due; });
      continue;
    }
    seekDue_.reset();
    if (!path_.empty()) {
      (void)startLocked(seekAt_);  // a failed restart is dropped, as the seek already returned
    }
  }
}

}  // namespace reelcraft::player
