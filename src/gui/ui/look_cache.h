#pragma once

// A translucent panel of controls over a moving picture (the player's control bar) repaints
// with every frame: the toolkit paints every widget over a changed region again, and the
// panel's buttons, labels and sliders shape their text and draw their parts each time. The
// look cache keeps the panel's look, its own fill and every control on it, as one translucent
// picture, and paints that picture instead while nothing on the panel has changed. Any event
// to the panel or a control (a hover, a press, the focus, a style change, a resize) and any
// change of what a control shows (a text, a value, a state) makes it take the picture again
// on the next paint. A panel holding a widget it cannot see the state of (anything but
// labels, buttons and sliders) paints as usual.
//
// Thread contract: GUI thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace reelcraft::ui {

class LookCache : public QObject {
  Q_OBJECT

 public:
  // Keeps the look of `panel` from now on; the cache lives as long as the panel.
  static LookCache* Keep(QWidget* panel);

  // How many times the look was painted control by control into the kept picture.
  int takes() const { return takes_; }
  QWidget* panel() const { return panel_; }
  // The panel's look as its controls show it now, taken again first when anything reached
  // them since the last take; null when the panel is hidden or paints as usual.
  const QImage* CurrentLook();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit LookCache(QWidget* panel);
  void watch(QObject* object);
  // Watches the window the panel is in now, for the start of its repaints.
  void followWindow();
  // Takes the look again when what the controls show changed since it was taken.
  void refresh();
  // The same, for any moment; false when the panel holds a widget whose state it cannot see.
  bool takeIfChanged();
  // The panel's paint: the kept picture when it is what the controls show; false when the
  // panel must paint as usual.
  bool paintPanel(QPaintEvent* event);
  QSize pixelSize() const;
  void take();

  QPointer<QWidget> panel_;
  QPointer<QWidget> window_;
  QImage look_;
  QByteArray lookState_;  // what the controls showed when look_ was taken
  bool valid_ = false;
  bool checked_ = false;  // look_ was found to be the controls' as the current repaint started
  bool taking_ = false;   // set while the look is painted into look_
  // Where the panel's last paint drew look_, so its controls need not paint there; null when
  // the panel painted as usual.
  const QPaintDevice* pictureDevice_ = nullptr;
  int takes_ = 0;
};

}  // namespace reelcraft::ui
