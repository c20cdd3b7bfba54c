/*
 * Turns a file's path into a URL of its folder and hands that to the desktop, either directly or
 * through a button description that does so when run.
 */
#include "gui/ui/open_folder.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "core/logging.h"
#include "core/paths.h"

namespace reelcraft::ui {

bool OpenFolderOf(const std::string& file) {
  const std::string folder = paths::Dir(file);
  // The folder's own bytes, whatever the locale makes of them.
  const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder)));
  logging::Debug(logging::UI, "opening folder %s", folder);
  const bool opened = QDesktopServices::openUrl(url);
  if (!opened) {
    logging::Debug(logging::UI, "no file manager opened %s", folder);
  }
  return opened;
}

dialogAction OpenFolderAction(const std::string& file) {
  // The path is captured by value, because the button may run long after `file` has gone. The
  // result is dropped here; a failure shows in the log.
  return {.label = QStringLiteral("Open Folder"),
          .objectName = QStringLiteral("openFolderButton"),
          .run = [file] { OpenFolderOf(file); }};
}

}  // namespace reelcraft::ui
