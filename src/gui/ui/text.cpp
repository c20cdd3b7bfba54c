/*
 * Decodes first, then replaces character by character without merging, so "a\r\nb" comes out with
 * two spaces.
 */
#include "gui/ui/text.h"

namespace reelcraft::ui {

QString OneLine(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  for (QChar& c : text) {
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  return text;
}

}  // namespace reelcraft::ui
