#pragma once

// The player window under X11, through xdotool: finding it, placing it over the
// application's video area and delivering key presses to it. Every run gets an argument
// vector (never a shell), a deadline and the caller's stop token, so a hung X server or a
// killed player never keeps a caller waiting. Safe from any thread; nothing here is shared.

#include <sys/types.h>

#include <stop_token>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/playback/ffplay_launch.h"

namespace reelcraft::player {

// True when windows can be reached with xdotool: DISPLAY is set and no Wayland session is.
bool X11Reachable();

// The last whitespace-separated word of xdotool's output: the newest matching window.
std::string PickLastID(std::string_view output);

// The last window whose name matches `title` (xdotool search --name); empty when none
// matches or xdotool fails.
std::string SearchWindowByName(std::string_view title, const std::stop_token& stop = {});

// The window titled exactly like the player that the process `pid` shows; empty when there
// is none (yet).
std::string SearchPlayerWindow(pid_t pid, const std::stop_token& stop = {});

// Moves the player window to the target, sized to it and raised, inside the main window
// when that one is found. Results are ignored: a missing xdotool leaves the window where
// the player put it.
void PlaceWindow(const std::string& playerId, const WindowTarget& target,
                 const std::stop_token& stop = {});

// Presses and releases the key named by the single byte `key` ("p", "q", "f", "9", "0") in
// the window.
Status SendKeyToWindow(const std::string& windowId, char key);

}  // namespace reelcraft::player
