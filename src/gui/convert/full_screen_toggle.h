#pragma once

// Shows a widget of a screen full screen and puts it back. Entering swaps an empty stand-in
// into the widget's place (its layout slot or splitter pane, same size) and makes the widget a
// full-screen window of its own; leaving (toggle again, or Escape) swaps it back, so the
// screen looks as before. Should the screen go while the widget is away, the widget goes
// with it.
//
// Thread contract: GUI thread only.

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QWidget;

namespace reelcraft {

class FullScreenToggle : public QObject {
  Q_OBJECT

 public:
  // Owned by `widget`. Full screen, `backdrop` fills what the widget leaves unpainted (the
  // corners of a rounded panel).
  FullScreenToggle(QWidget* widget, QColor backdrop);

  void toggle();
  bool isFullScreen() const { return standIn_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void enter();
  void leave();

  QWidget* widget_;
  QColor backdrop_;
  // The look the widget had in its screen, given back on leaving.
  bool filledBefore_ = false;
  QPalette paletteBefore_;
  // Holds the widget's place while it is away, in the screen it comes from.
  QPointer<QWidget> standIn_;
  QPointer<QWidget> home_;
};

}  // namespace reelcraft
