#pragma once

// The module command handlers. They do no media work: each logs its invocation and echoes its
// name and arguments on standard output ("trim [a b]"). The subcommands of the command line
// and the tiles of the main menu call them.
//
// Thread contract: stateless; callable from any thread (each output line is one stdio write).

#include <string>
#include <vector>

namespace reelcraft::modules {

void HandleConvert(const std::vector<std::string>& files);
void HandleMerge(const std::vector<std::string>& files);
void HandleTrim(const std::vector<std::string>& files);
void HandleFilters(const std::vector<std::string>& files);
void HandleUpscale(const std::vector<std::string>& files);
void HandleAudio(const std::vector<std::string>& files);
void HandleThumb(const std::vector<std::string>& files);
void HandleInspect(const std::vector<std::string>& files);

}  // namespace reelcraft::modules
