#pragma once

// The ffplay command line and environment of one start of the external player, and the log
// line that reports it. Pure apart from reading this process's environment; safe from any
// thread.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reelcraft::player {

// The title the player window is given, by which xdotool finds it.
inline constexpr std::string_view playerWindowTitle = "ReelcraftPlayer";

// Where the player window should appear, in pixels; 0 where nothing was asked for.
struct WindowTarget {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct FfplayLaunch {
  std::vector<std::string> args;  // without the program itself
  std::vector<std::pair<std::string, std::string>> extraEnv;
};

// The arguments (the path last, in the form that keeps a leading "-" from reading as an
// option) and the entries added to the inherited environment for a start at `offset`
// seconds with `volume` percent.
FfplayLaunch PlanFfplayLaunch(const std::string& path, double offset, int volume,
                              const WindowTarget& window);

// "[ffplay] start pid=... args=[...] pos=(x,y) size=wxh offset=... vol=... env(...)", with
// the three variables as this process has them (not the entries added for the child).
std::string StartLogLine(pid_t pid, const std::vector<std::string>& args,
                         const WindowTarget& window, double offset, int volume);

}  // namespace reelcraft::player
