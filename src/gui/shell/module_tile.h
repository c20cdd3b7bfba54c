#pragma once

// One tile of the main menu's module grid: a rounded rectangle in the module's colour with
// its label in capitals. A disabled tile is drawn dimmed and ignores taps and drops. An enabled
// tile with a tap action takes the keyboard focus, and Enter or Space taps it.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/color.h"
#include "gui/ui/tap_gesture.h"

namespace reelcraft::ui {

using DropAction = std::function<void(const QList<QUrl>&)>;

class ModuleTile : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MinWidth = 220;
  static constexpr int MinHeight = 110;
  static constexpr int CornerRadius = 8;
  static constexpr int LabelPixelSize = 20;

  ModuleTile(const QString& label, utils::Color color, bool enabled, std::function<void()> onTapped,
             DropAction onDropped, QWidget* parent = nullptr);

  QString label() const { return label_; }
  bool enabled() const { return enabled_; }
  // The colours the tile draws with: its own colour and TextColor, dimmed when disabled (red,
  // green and blue divided by 3 for the fill and by 2 for the label, alpha kept).
  utils::Color fillColor() const;
  utils::Color labelColor() const;

  // Runs the tap action when the tile is enabled and has one.
  void Tapped();
  // Logs the pointer passing over the tile.
  void DraggedOver(QPointF position);
  // Runs the drop action with the items when the tile is enabled and has one; logs either way.
  void Dropped(QPointF position, const QList<QUrl>& items);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter, Return and Space tap a tile that has the focus.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString label_;
  utils::Color color_;
  bool enabled_;
  std::function<void()> onTapped_;
  DropAction onDropped_;
  TapGesture tap_;
};

ModuleTile* NewModuleTile(const QString& label, utils::Color color, bool enabled,
                          std::function<void()> onTapped, DropAction onDropped);

}  // namespace reelcraft::ui
