#pragma once

// The command-line face of the executable: subcommand dispatch, the convert and combine forms,
// the log tail, the usage text and the display-server report of a GUI start.
//
// Thread contract: called from the main thread only, after logging::Init.

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"

namespace reelcraft {

// Dispatches one subcommand: args[0] is the command (lower-cased as Unicode text, so matched
// in any letter case), the rest are its arguments, passed on unchanged.
Status runCLI(const std::vector<std::string>& args);

// True when the arguments are files to open in the GUI: every one names an existing file or
// folder (links followed) and the first is no command in any letter case.
bool isOpenFilesRequest(const std::vector<std::string>& args);

// "convert <input> <output>": further arguments are ignored.
Status runConvertCLI(const std::vector<std::string>& args);

// "combine <in>... / <out>..." (also "merge").
Status runCombineCLI(const std::vector<std::string>& args);

struct IOArgs {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Splits at the first argument that is exactly "/"; later ones are ordinary outputs.
Expected<IOArgs> splitIOArgs(const std::vector<std::string>& args);

// Prints the last lines of the log file, or fails without printing anything.
Status runLogsCLI();

// The number of lines runLogsCLI keeps, and the length (line feed not counted) from which a
// line of the log file is refused.
inline constexpr int kLogTailLines = 200;
inline constexpr size_t kMaxLogLineLength = size_t{64} * 1024;

// Writes the usage text to standard output.
void printUsage();

// Logs which display server a GUI start would talk to; it only reports, it decides nothing.
void logDisplayServer();

}  // namespace reelcraft
