/*
 * Builds the argument list for one ffplay start, along with the variables the child needs beyond
 * its inherited environment. The video driver and runtime directory are filled in only where this
 * process has no value, so a user's own setting wins. The log line is formatted separately, from
 * the arguments and pid passed in.
 */
#include "core/playback/ffplay_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/printf.h>

#include "core/process.h"
#include "core/text.h"

namespace reelcraft::player {

namespace {

// Unset and empty variables both read as "", so callers need only test empty().
std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FfplayLaunch PlanFfplayLaunch(const std::string& path, double offset, int volume,
                              const WindowTarget& window) {
  FfplayLaunch launch;
  launch.args = {"-hide_banner", "-loglevel",     "error",
                 "-autoexit",    "-window_title", std::string(playerWindowTitle),
                 "-noborder"};
  // Width and height are independent: w=640 with h=0 passes only "-x 640".
  if (window.w > 0) {
    launch.args.insert(launch.args.end(), {"-x", std::to_string(window.w)});
  }
  if (window.h > 0) {
    launch.args.insert(launch.args.end(), {"-y", std::to_string(window.h)});
  }
  // Passed even at zero, since leaving it out would start ffplay at its own default volume;
  // negatives become "0".
  launch.args.insert(launch.args.end(), {"-volume", volume > 0 ? std::to_string(volume) : "0"});
  if (offset > 0) {
    launch.args.insert(launch.args.end(), {"-ss", fmt::sprintf("%.3f", offset)});
  }
  launch.args.push_back(process::PathArg(path));

  // One nonzero coordinate is enough: x=0, y=40 gives "0,40".
  if (window.x != 0 || window.y != 0) {
    launch.extraEnv.emplace_back("SDL_VIDEO_WINDOW_POS", fmt::sprintf("%d,%d", window.x, window.y));
  }
  if (envValue("SDL_VIDEODRIVER").empty()) {
    launch.extraEnv.emplace_back("SDL_VIDEODRIVER",
                                 envValue("WAYLAND_DISPLAY").empty() ? "x11" : "wayland");
  }
  if (envValue("XDG_RUNTIME_DIR").empty()) {
    const std::string runtimeDir = fmt::sprintf("/run/user/%d", ::getuid());
    // Only an existing directory is handed on, for uid 1000 /run/user/1000.
    if (isDirectory(runtimeDir)) {
      launch.extraEnv.emplace_back("XDG_RUNTIME_DIR", runtimeDir);
    }
  }
  return launch;
}

std::string StartLogLine(pid_t pid, const std::vector<std::string>& args,
                         const WindowTarget& window, double offset, int volume) {
  return fmt::sprintf(
      "[ffplay] start pid=%d args=%s pos=(%d,%d) size=%dx%d offset=%.3f vol=%d "
      "env(SDL_VIDEODRIVER=%s XDG_RUNTIME_DIR=%s DISPLAY=%s)",
      pid, utils::ListText(args), window.x, window.y, window.w, window.h, offset, volume,
      envValue("SDL_VIDEODRIVER"), envValue("XDG_RUNTIME_DIR"), envValue("DISPLAY"));
}

}  // namespace reelcraft::player
