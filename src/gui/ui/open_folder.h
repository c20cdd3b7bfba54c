#pragma once

// "Open Folder" of the result dialogs: the folder that holds a file just made, shown in the
// desktop's file manager (QDesktopServices, which hands a folder URL to the desktop's handler).
//
// Thread contract: GUI thread only.

#include <string>

#include "gui/ui/information_dialog.h"

namespace reelcraft::ui {

// Asks the desktop to show the folder of `file`, through a file URL made of the folder's own
// bytes (also when they are not UTF-8); logs under [UI] what it asked for and, when the desktop
// has no handler, that nothing opened. Returns whether the desktop took it.
bool OpenFolderOf(const std::string& file);

// The "Open Folder" button (object name "openFolderButton") for a dialog that reports `file`.
dialogAction OpenFolderAction(const std::string& file);

}  // namespace reelcraft::ui
