#pragma once

// The output section's choice of where outputs go: "Next to the source" (each output beside
// its source) or a folder picked in a folder dialog. One control, shown in both tabs like the
// other output controls; the choice lives in the settings' OutputFolder for the session.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QComboBox>

namespace reelcraft {

class convertScreenState;

class outputFolderControl : public QComboBox {
 public:
  // Shows the folder of `state`'s settings; `onChanged` runs after each change of it.
  outputFolderControl(convertScreenState& state, std::function<void()> onChanged);

  // "Choose Folder…": opens the folder dialog ("outputFolderDialog"); a folder confirmed there
  // becomes the output folder, a cancelled dialog changes nothing.
  void chooseFolder();

 private:
  // The items for the stored folder: "Next to the source", the folder when one is set, and
  // "Choose Folder…", with the stored one selected.
  void showStored();
  void onActivated(int index);
  void setFolder(const std::string& folder);

  convertScreenState& state_;
  std::function<void()> onChanged_;
};

}  // namespace reelcraft
