#pragma once

// A coloured strip behind a row of controls: the colour fills the whole widget, the body sits
// inside it with the theme's padding on every side. The strip is at least 48 pixels high and
// grows with a taller body.
//
// Thread contract: GUI thread only.

#include <QColor>
#include <QSize>
#include <QWidget>

#include "core/color.h"

namespace reelcraft::ui {

class TintedBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MinHeight = 48;

  // Takes ownership of `body`, which may be null for an empty bar.
  TintedBar(utils::Color color, QWidget* body, QWidget* parent = nullptr);

  QWidget* body() const { return body_; }
  QColor color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  QWidget* body_;
};

}  // namespace reelcraft::ui
