#pragma once

// Job texts as the widgets show them.
//
// Thread contract: pure functions, any thread.

#include <string_view>

#include <QString>

namespace reelcraft::ui {

// The UTF-8 text on one line: line breaks and tabs become spaces, so that a title or an
// error message with several lines keeps its row's height. Invalid bytes show as U+FFFD.
QString OneLine(std::string_view utf8);

}  // namespace reelcraft::ui
