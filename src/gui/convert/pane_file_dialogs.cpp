/*
 * Sets up a file dialog, opens it and returns it while it is still on screen, so the caller can
 * adjust it further. The pointer must not be kept past closing, when the dialog deletes itself.
 */
#include "gui/convert/pane_file_dialogs.h"

#include <utility>

#include <QUrl>

#include "gui/shell/local_path.h"

namespace reelcraft {

QFileDialog* openFileDialog(QWidget* parent, const fileDialogRequest& request,
                            std::function<void(std::vector<std::string> paths)> onChosen) {
  auto* dialog = new QFileDialog(parent, request.title);
  dialog->setObjectName(request.objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(request.mode);
  if (!request.nameFilter.isEmpty()) {
    dialog->setNameFilter(request.nameFilter);
  }
  if (request.size.isValid()) {
    dialog->resize(request.size);
  }
  // With the dialog as context the connection, and the callback stored in it, end together with
  // the dialog.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, onChosen = std::move(onChosen)] {
    std::vector<std::string> paths;
    for (const QUrl& url : dialog->selectedUrls()) {
      paths.push_back(localPathOf(url));
    }
    if (!paths.empty() && onChosen) {
      onChosen(std::move(paths));
    }
  });
  dialog->open();
  return dialog;
}

}  // namespace reelcraft
