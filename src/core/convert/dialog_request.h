#pragma once

// A dialog that core code asks the GUI to show: the GUI maps Info to its information dialog
// and Error to its error dialog with the "Copy Error" button. Plain value; no thread
// contract beyond copying.

#include <string>

namespace reelcraft {

struct dialogRequest {
  enum class Kind { Info, Error };

  Kind kind = Kind::Info;
  std::string title;
  std::string text;
  // The file a result dialog reports as made ("Saved <path>"): the GUI offers to open its
  // folder. Empty for every other dialog.
  std::string savedFile = {};

  bool operator==(const dialogRequest&) const = default;
};

}  // namespace reelcraft
