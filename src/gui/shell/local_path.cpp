#include "gui/shell/local_path.h"

#include <QByteArray>

namespace reelcraft {

std::string localPathOf(const QUrl& url) {
  // Fully encoded, the path is ASCII and keeps escapes of bytes that are not UTF-8.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

}  // namespace reelcraft
