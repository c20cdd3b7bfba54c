#include "gui/ui/open_folder.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include "core/logging.h"
#include "core/paths.h"

namespace reelcraft::ui {

namespace {

// The file URL of a local path, made from the path's own bytes, each one percent-encoded but
// for the unreserved ones and "/". QUrl::fromLocalFile takes text: a name that is not UTF-8
// would lose its bytes to replacement characters on the way and name another folder.
QUrl localFileUrl(const std::string& path) {
  return QUrl::fromEncoded(
      QByteArrayLiteral("file://") + QByteArray::fromStdString(path).toPercentEncoding("/"),
      QUrl::StrictMode);
}

}  // namespace

bool OpenFolderOf(const std::string& file) {
  const std::string folder = paths::Dir(file);
  const QUrl url = localFileUrl(folder);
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
