/*
 * Holds the two shared colours in file-local variables and builds the font and palette that
 * Install puts on the application. Install wraps the style before it asks for the standard
 * palette, because WidgetPalette has to compare the application's palette with that of the style
 * then in force. The colours notify no one when they are set, so a widget gets a new value only
 * when it next asks.
 */
#include "gui/ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>

#include "gui/ui/control_style.h"

namespace reelcraft::ui {

namespace {

utils::Color sharedGrid;
utils::Color sharedText;

}  // namespace

void SetColors(utils::Color grid, utils::Color text) {
  sharedGrid = grid;
  sharedText = text;
}

utils::Color GridColor() {
  return sharedGrid;
}

utils::Color TextColor() {
  return sharedText;
}

QFont MonoTheme::Font(qreal pointSize, bool bold, bool italic) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The hint makes the font matcher fall back to some monospace face should the system's
  // fixed font lack a glyph family we can use.
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setFixedPitch(true);
  // Zero and negative sizes skip the call, as Qt accepts only point sizes above zero.
  if (pointSize > 0) {
    font.setPointSizeF(pointSize);
  }
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QPalette MonoTheme::DarkPalette() {
  QPalette p;
  const QColor window(0x2B, 0x2E, 0x36);
  const QColor base(0x1E, 0x20, 0x26);
  const QColor text(0xE6, 0xE8, 0xEE);
  const QColor disabledText(0x80, 0x84, 0x8E);
  const QColor highlight(0x3D, 0x7E, 0xFF);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabledText);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3A, 0x3E, 0x48));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xFF, 0x55, 0x55));
  p.setColor(QPalette::Light, QColor(0x50, 0x55, 0x60));
  p.setColor(QPalette::Midlight, QColor(0x44, 0x48, 0x52));
  p.setColor(QPalette::Mid, QColor(0x30, 0x33, 0x3B));
  p.setColor(QPalette::Dark, QColor(0x18, 0x1A, 0x1F));
  p.setColor(QPalette::Shadow, QColor(0x0A, 0x0B, 0x0D));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6A, 0x9E, 0xFF));
  p.setColor(QPalette::LinkVisited, QColor(0xA0, 0x80, 0xFF));
  // setColor without a group writes the role for every group, so the disabled shades must follow
  // the calls above or they would be overwritten.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x36, 0x3E));
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x55, 0x60));
  return p;
}

QPalette MonoTheme::WidgetPalette(const QPalette& current, const QPalette& standard) {
  // Equality is the only test, so a desktop whose own palette matches the style's also gets the
  // dark one.
  if (current == standard) {
    return DarkPalette();
  }
  return current;
}

void MonoTheme::Install() {
  QApplication::setFont(Font());
  // A repeated Install finds the ControlStyle in place and does not wrap it in a second one.
  if (dynamic_cast<const ControlStyle*>(QApplication::style()) == nullptr) {
    const QStyle* platform = QApplication::style();
    // The name is read before setStyle runs, because setStyle takes ownership of the new style and
    // may delete the one `platform` points to.
    QApplication::setStyle(new ControlStyle(platform != nullptr ? platform->name() : QString()));
  }
  // Fetched again, since `platform` above may no longer be the current style.
  const QStyle* style = QApplication::style();
  const QPalette standard = style ? style->standardPalette() : QPalette();
  QApplication::setPalette(WidgetPalette(QApplication::palette(), standard));
}

}  // namespace reelcraft::ui
