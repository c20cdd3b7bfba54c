#pragma once

// The one application window. Its content is one screen at a time over the background
// colour; every file drop anywhere on it reaches one handler with the drop point in window
// coordinates, except the drops a widget claims for itself (ui::DropClaimant); closing it (the
// window manager's close request, Ctrl+Q) first asks the close guard, if there is one, then
// closes its dialogs and runs the close action. closeNow() closes without asking. Escape in the
// window closes the dialog over it that was shown last (a dialog with the focus closes on
// Escape itself); when a dialog goes and no window has the keyboard, the window takes it back.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace reelcraft {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  using DropHandler = std::function<void(QPointF position, const QList<QUrl>& items)>;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Asked while a drag moves: whether a drop there would be handled. Without one every drag of
  // files is taken.
  using DropFilter = std::function<bool(QPointF position, const QList<QUrl>& items)>;

  void setDropHandler(DropHandler handler) { onDrop_ = std::move(handler); }
  void setDropFilter(DropFilter filter) { acceptsDrop_ = std::move(filter); }
  void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
  // Asked whenever the window is about to close, except by closeNow(): false keeps it open
  // (the guard may ask the user, and call closeNow() on their word).
  void setCloseGuard(std::function<bool()> guard) { mayClose_ = std::move(guard); }
  // Closes the window without asking the guard.
  void closeNow();

  // Replaces the screen: the background and `body` (may be null) fill the window. The old
  // screen is deleted later, so this may run from one of its own widgets' handlers; a widget
  // that must survive (keep) is taken out of it first.
  void setContent(QWidget* body, QWidget* keep = nullptr);
  // The background rectangle and the screen on it.
  QWidget* background() const { return background_; }
  QWidget* body() const { return body_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Drags aimed at widgets of their own (entries accept text drops) are taken here, so
  // every drop on the window goes the same way.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handleDragEvent(QWidget* target, QEvent* event);
  void closeTopDialog();

  DropHandler onDrop_;
  DropFilter acceptsDrop_;
  std::function<void()> onClose_;
  std::function<bool()> mayClose_;
  bool closingNow_ = false;
  QWidget* background_;
  QPointer<QWidget> body_;
  // The dialogs over the window, in the order they were shown.
  QList<QPointer<QWidget>> dialogs_;
};

}  // namespace reelcraft
