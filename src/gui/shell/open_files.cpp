/*
 * Turns command-line paths into percent-encoded file URLs and passes them to the application state
 * as a drop on the "convert" module.
 */
#include "gui/shell/open_files.h"

#include <filesystem>
#include <system_error>

#include <QByteArray>

#include "core/logging.h"
#include "core/text.h"
#include "gui/shell/app_state.h"

namespace reelcraft {

QList<QUrl> fileUrlsOf(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // A path that cannot be made absolute is encoded as it was given.
    const std::string& bytes = ec ? path : absolute.native();
    const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                   .toPercentEncoding(QByteArrayLiteral("/"));
    urls.append(QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded));
  }
  return urls;
}

void openFilesAtStart(appState& state, const std::vector<std::string>& paths) {
  logging::Debug(logging::UI, "opening files from the command line: %s", utils::ListText(paths));
  state.handleModuleDrop("convert", fileUrlsOf(paths));
}

}  // namespace reelcraft
