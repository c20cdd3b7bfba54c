/*
 * Runs xdotool as a child process for each window operation and turns what it reports into a
 * window id or a Status. Each call gets its own five-second limit, so placing a window, which
 * takes up to five calls, can last several times that. A search hands back the id as text for the
 * caller to pass to placement; an empty id means no window and makes placement do nothing.
 */
#include "core/playback/player_window.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "core/process.h"
#include "core/text.h"

namespace reelcraft::player {

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded X server, short enough that a hung one cannot stall the player.
constexpr auto xdotoolTimeout = 5s;

// A variable set to an empty string counts as unset.
bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

process::Result xdotool(std::vector<std::string> args, const std::stop_token& stop) {
  args.insert(args.begin(), "xdotool");
  return process::Output(std::move(args), stop, process::DeadlineIn(xdotoolTimeout));
}

}  // namespace

bool X11Reachable() {
  return envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY");
}

std::string PickLastID(std::string_view output) {
  output = utils::TrimSpace(output);
  // For "12\n34\n" the trim leaves "12\n34" and the result is "34"; untrimmed, the last break
  // would end the text and the id would be empty.
  const std::size_t space = output.find_last_of(" \t\r\n\v\f");
  return std::string(space == std::string_view::npos ? output : output.substr(space + 1));
}

std::string SearchWindowByName(std::string_view title, const std::stop_token& stop) {
  const process::Result search = xdotool({"search", "--name", std::string(title)}, stop);
  return search.ok() ? PickLastID(search.out) : std::string();
}

std::string SearchPlayerWindow(pid_t pid, const std::stop_token& stop) {
  // Without --all, xdotool accepts a window that matches either the pid or the name.
  const process::Result search = xdotool({"search", "--all", "--pid", std::to_string(pid), "--name",
                                          "^" + std::string(playerWindowTitle) + "$"},
                                         stop);
  return search.ok() ? PickLastID(search.out) : std::string();
}

void PlaceWindow(const std::string& playerId, const WindowTarget& target,
                 const std::stop_token& stop) {
  if (playerId.empty()) {
    return;
  }
  // Reparenting precedes the move because X11 positions a window relative to its parent.
  const std::string mainId = SearchWindowByName("Reelcraft", stop);
  if (!mainId.empty()) {
    xdotool({"windowreparent", playerId, mainId}, stop);
  }
  xdotool({"windowmove", playerId, std::to_string(target.x), std::to_string(target.y)}, stop);
  xdotool({"windowsize", playerId, std::to_string(target.w), std::to_string(target.h)}, stop);
  xdotool({"windowraise", playerId}, stop);
}

Status SendKeyToWindow(const std::string& windowId, char key) {
  const process::Result press = xdotool({"key", "--window", windowId, std::string(1, key)}, {});
  if (!press.ok()) {
    return Error{"ffplay key not delivered: xdotool key: " + press.error};
  }
  return {};
}

}  // namespace reelcraft::player
