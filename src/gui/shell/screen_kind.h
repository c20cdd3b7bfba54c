#pragma once

// The screens that fill the window.

#include <string_view>

namespace reelcraft {

enum class screenKind { MainMenu, Convert, Queue };

// "" (the main menu), "convert", "queue": the name the log gives a screen.
std::string_view screenName(screenKind screen);

}  // namespace reelcraft
