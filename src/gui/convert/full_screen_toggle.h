#pragma once

// Shows a widget of a screen full screen and puts it back. Entering swaps an empty stand-in
// into the widget's place (its layout slot or splitter pane, same size) and makes the widget a
// full-screen window of its own; leaving (toggle again, or Escape) swaps it back, so the
// screen looks as before. Should the screen go while the widget is away, the widget goes
// with it.
//
// Thread contract: GUI thread only.

#include <QObject>
#include <QPointer>

class QWidget;

namespace reelcraft {

class FullScreenToggle : public QObject {
  Q_OBJECT

 public:
  // Owned by `widget`.
  explicit FullScreenToggle(QWidget* widget);

  void toggle();
  bool isFullScreen() const { return standIn_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void enter();
  void leave();

  QWidget* widget_;
  // Holds the widget's place while it is away, in the screen it comes from.
  QPointer<QWidget> standIn_;
  QPointer<QWidget> home_;
};

}  // namespace reelcraft
