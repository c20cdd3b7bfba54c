#pragma once

// The file dialogs of the video pane: Qt's own (not the desktop's) dialog, so it looks like
// the application and behaves the same everywhere. Each opens window-modal without blocking
// and deletes itself when closed; a cancelled dialog runs nothing.
//
// Thread contract: GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QString>

class QWidget;

namespace reelcraft {

struct fileDialogRequest {
  // Names the dialog (for finding it among the top-level widgets).
  QString objectName;
  QString title;
  QFileDialog::FileMode mode = QFileDialog::ExistingFile;
  // A Qt name filter such as "Images (*.png *.jpg)"; empty: every file.
  QString nameFilter;
  // Empty: the dialog's own size.
  QSize size;
};

// Shows the dialog over `parent`; `onChosen` gets the chosen files' paths (the bytes the
// system names them with) once the user confirms.
QFileDialog* openFileDialog(QWidget* parent, const fileDialogRequest& request,
                            std::function<void(std::vector<std::string> paths)> onChosen);

}  // namespace reelcraft
