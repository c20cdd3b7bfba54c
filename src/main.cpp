// The one executable: with a subcommand it runs that on the terminal and exits; without one,
// or with only names of existing files and folders, it starts the GUI.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/flags.h"
#include "core/logging.h"
#include "gui/app/run_gui.h"

namespace {

bool envNonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace reelcraft;

  logging::Init();

  bool debugFlag = false;
  FlagSet flags(argc > 0 ? argv[0] : "reelcraft");
  flags.Bool("debug", &debugFlag, "enable verbose logging (env: REELCRAFT_DEBUG=1)");
  const FlagSet::Result parsed =
      flags.Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (parsed.outcome) {
    case FlagSet::Outcome::kParsed:
      break;
    case FlagSet::Outcome::kHelp:
      std::fputs(flags.Summary().c_str(), stderr);
      return 0;
    case FlagSet::Outcome::kError:
      std::fputs((parsed.error + "\n" + flags.Summary()).c_str(), stderr);
      return 2;
  }

  logging::SetDebug(debugFlag || envNonEmpty("REELCRAFT_DEBUG"));
  logging::Debug(logging::SYS, "starting Reelcraft prototype at %s",
                 logging::NowSecondsTimestamp());

  // Existing files and folders, as a desktop entry's %F hands them over, open in the GUI.
  const bool openFiles = isOpenFilesRequest(parsed.args);
  if (!parsed.args.empty() && !openFiles) {
    if (const Status status = runCLI(parsed.args); !status) {
      std::fputs(("reelcraft: " + status.error().message + "\n\n").c_str(), stderr);
      printUsage();
      // The log file is left to the system to close on this path.
      return 1;
    }
    logging::Close();
    return 0;
  }

  // Subcommands never get here, so they never touch the GUI toolkit or a display.
  logDisplayServer();
  // Returns when the main window has closed.
  const int status = runGUI(openFiles ? parsed.args : std::vector<std::string>{});
  logging::Close();
  return status;
}
