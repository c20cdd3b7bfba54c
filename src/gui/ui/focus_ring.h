#pragma once

// The keyboard focus drawn the same way on every control of every screen, whatever the style
// draws itself (a flat button over the player's picture draws nothing): a bright rounded
// outline around the widget that has the focus. It shows after the focus moved by the keyboard
// (Tab, arrows, a shortcut, a screen that hands it on) and hides when a click moved it; it
// follows the widget when the widget or one of its parents moves or resizes (scrolling), and is
// clipped to the part of the widget that can be seen.
//
// Thread contract: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace reelcraft::ui {

class FocusRing : public QObject {
  Q_OBJECT

 public:
  static constexpr int Width = 2;

  // Installs the one ring of the application (once; later calls return it). Lives with qApp.
  static FocusRing* Install();
  // The ring, when installed.
  static FocusRing* Instance();

  // The widget the ring is drawn around now, or null when it shows on none.
  QWidget* target() const;
  // The outline itself: a child of the focused widget's window (made again when a window it
  // was in goes), or null.
  QWidget* outline() const { return outline_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusRing();
  void follow(QWidget* widget, bool byKeyboard);
  void place();

  QPointer<QWidget> target_;
  QPointer<QWidget> outline_;
  bool keyboard_ = true;
};

}  // namespace reelcraft::ui
