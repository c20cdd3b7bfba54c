/*
 * A drop-down that is rebuilt from the stored output folder instead of keeping a choice of its
 * own. A pick by the user goes through onActivated either straight to setFolder or to the folder
 * dialog, whose result ends in setFolder as well. That method writes the setting, rebuilds the
 * items and then tells the owner. An empty folder stands for "next to the source" throughout.
 */
#include "gui/convert/output_folder_control.h"

#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QPointer>
#include <QSignalBlocker>
#include <QString>

#include "core/logging.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/pane_file_dialogs.h"

namespace reelcraft {
namespace {

// What each item stands for.
enum itemKind { nextToSource, chosenFolder, chooseAnother };

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

outputFolderControl::outputFolderControl(convertScreenState& state, std::function<void()> onChanged)
    : state_(state), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("outputFolder"));
  setAccessibleName(QStringLiteral("Output folder"));
  // Its item tooltips make the drop-down build its list at once; the list is named too.
  view()->setAccessibleName(QStringLiteral("Output folder choices"));
  // A long folder name gives up width rather than widening the panel.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(12);
  showStored();
  // `activated` comes only from the user, so selecting an item in showStored does not lead back
  // here. It also fires when the current item is picked again.
  connect(this, &QComboBox::activated, this, [this](int index) { onActivated(index); });
}

void outputFolderControl::showStored() {
  // Clearing and refilling moves the current index several times; listeners of this control should
  // not see those passing states.
  const QSignalBlocker quiet(this);
  clear();
  // Each item carries its kind as data because positions shift: "Choose Folder…" is at index 1
  // without a stored folder and at 2 with one.
  addItem(QStringLiteral("Next to the source"), nextToSource);
  const std::string& folder = state_.convert().OutputFolder;
  if (!folder.empty()) {
    addItem(qs(folder), chosenFolder);
    setItemData(count() - 1, qs(folder), Qt::ToolTipRole);
  }
  addItem(QStringLiteral("Choose Folder\u2026"), chooseAnother);
  setCurrentIndex(folder.empty() ? 0 : 1);
  setToolTip(folder.empty() ? QStringLiteral("Each output is written beside its source")
                            : qs(folder));
}

void outputFolderControl::onActivated(int index) {
  switch (itemData(index).toInt()) {
    case nextToSource:
      setFolder("");
      break;
    case chosenFolder:
      break;
    default:
      // The stored choice stays on show until a folder is confirmed.
      showStored();
      chooseFolder();
      break;
  }
}

void outputFolderControl::chooseFolder() {
  QFileDialog* dialog =
      openFileDialog(window(),
                     {.objectName = QStringLiteral("outputFolderDialog"),
                      .title = QStringLiteral("Choose Output Folder"),
                      .mode = QFileDialog::Directory,
                      .nameFilter = {},
                      .size = {}},
                     [this, alive = QPointer<QComboBox>(this)](std::vector<std::string> paths) {
                       // The dialog belongs to the window, not to this control, and may outlive
                       // it; the guard is tested before `this` is used.
                       if (alive && !paths.empty()) {
                         setFolder(paths.front());
                       }
                     });
  // The dialog is already open at this point, as openFileDialog returns without waiting for an
  // answer.
  dialog->setOption(QFileDialog::ShowDirsOnly);
  if (!state_.convert().OutputFolder.empty()) {
    dialog->setDirectory(qs(state_.convert().OutputFolder));
  }
}

// Only the write and the log line depend on a difference; the items are rebuilt and the callback
// runs even when the same folder is set again.
void outputFolderControl::setFolder(const std::string& folder) {
  if (state_.convert().OutputFolder != folder) {
    state_.convert().OutputFolder = folder;
    logging::Debug(logging::UI, "output folder set to %s",
                   folder.empty() ? std::string("next to the source") : folder);
  }
  showStored();
  if (onChanged_) {
    onChanged_();
  }
}

}  // namespace reelcraft
