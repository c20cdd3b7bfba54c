/*
 * Maps a screen to a string literal, so the returned view stays valid for the whole program.
 */
#include "gui/shell/screen_kind.h"

namespace reelcraft {

std::string_view screenName(screenKind screen) {
  switch (screen) {
    case screenKind::Convert:
      return "convert";
    case screenKind::Queue:
      return "queue";
    case screenKind::MainMenu:
      break;
  }
  return "";
}

}  // namespace reelcraft
