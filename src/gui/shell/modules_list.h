#pragma once

// The application's modules in menu order: their ids, labels, colours and command handlers.
//
// Thread contract: an immutable table, readable from any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/color.h"

namespace reelcraft {

struct Module {
  std::string ID;
  std::string Label;
  utils::Color Color;
  std::function<void(const std::vector<std::string>&)> Handle;
};

// convert, merge, trim, filters, upscale, audio, thumb, inspect.
const std::vector<Module>& modulesList();

// The colour of the module with this id, or queueColor when no module has it.
utils::Color moduleColor(std::string_view id);

}  // namespace reelcraft
