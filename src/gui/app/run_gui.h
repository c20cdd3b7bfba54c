#pragma once

// The GUI start-up: builds the application, the window and its state, shows the main menu,
// runs the event loop until the window closes (a close request, Ctrl+Q, or SIGTERM, SIGINT or
// SIGHUP), and shuts everything down.
//
// Thread contract: called once, on the main thread, after the log is open.

#include <string>
#include <vector>

namespace reelcraft {

// Returns the process's exit status (0 after a normal close). `openPaths`, when given, are
// taken as a drop on the CONVERT tile once the window shows.
int runGUI(const std::vector<std::string>& openPaths = {});

}  // namespace reelcraft
