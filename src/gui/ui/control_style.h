#pragma once

// The application's widget style: the platform's own style, with the few controls that would
// vanish on the dark screens drawn by the application itself.
// - Check boxes and radio buttons: the platform style derives their box from the palette's
//   window colour, which on a dark screen gives a dark box on a dark panel. They are drawn in
//   the fixed indicatorColours instead (palette.h).
// - Flat (low-emphasis) push buttons: still without a face at rest, so their emphasis stays
//   the same, but they show that they are buttons: a light wash under the pointer, a stronger
//   one while pressed, and a frame in the colour of their words while they have the keyboard's
//   focus.
// Everything else is the platform style's.
//
// Thread contract: GUI thread only, like every style.

#include <QProxyStyle>

namespace reelcraft::ui {

class ControlStyle : public QProxyStyle {
 public:
  // Draws over the style named `baseKey` (QStyleFactory's name; the default style when no
  // such style exists).
  explicit ControlStyle(const QString& baseKey);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

}  // namespace reelcraft::ui
