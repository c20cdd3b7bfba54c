#include "gui/shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/ui/drop_claim.h"
#include "gui/ui/palette.h"

namespace reelcraft {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  background_ = new QWidget(this);
  background_->setObjectName(QStringLiteral("background"));
  background_->setAutoFillBackground(true);
  QPalette p = background_->palette();
  p.setColor(QPalette::Window, ui::ToQColor(ui::backgroundColor));
  background_->setPalette(p);
  auto* stack = new QVBoxLayout(background_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  layout->addWidget(background_);

  auto* quit = new QShortcut(this);
  // Ctrl+Q whatever the platform's own binding (the Windows scheme, offscreen's, has none).
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q); !quitKeys.contains(ctrlQ)) {
    quitKeys.append(ctrlQ);
  }
  quit->setKeys(quitKeys);
  quit->setContext(Qt::WindowShortcut);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &MainWindow::closeTopDialog);

  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
}

void MainWindow::setContent(QWidget* body, QWidget* keep) {
  QWidget* old = body_;
  if (old == body) {
    return;
  }
  if (keep != nullptr && old != nullptr && old->isAncestorOf(keep) &&
      (body == nullptr || !body->isAncestorOf(keep))) {
    keep->hide();
    keep->setParent(this);
  }
  if (old != nullptr) {
    old->hide();
    background_->layout()->removeWidget(old);
    old->deleteLater();
  }
  body_ = body;
  if (body != nullptr) {
    background_->layout()->addWidget(body);
    body->show();
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  handleDragEvent(this, event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  handleDragEvent(this, event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  handleDragEvent(this, event);
}

void MainWindow::closeNow() {
  closingNow_ = true;
  close();
  closingNow_ = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closingNow_ && mayClose_ && !mayClose_()) {
    event->ignore();
    return;
  }
  event->accept();
  // The window's dialogs are windows of their own and would outlive it on screen.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() && child->isVisible()) {
      child->close();
    }
  }
  if (onClose_) {
    onClose_();
  }
}

void MainWindow::closeTopDialog() {
  while (!dialogs_.isEmpty()) {
    const QPointer<QWidget> top = dialogs_.takeLast();
    if (top && top->isVisible()) {
      top->close();
      return;
    }
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Show) {
    if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr &&
                                                        dialog->parentWidget() != nullptr &&
                                                        dialog->parentWidget()->window() == this) {
      dialogs_.removeAll(QPointer<QWidget>(dialog));
      dialogs_.append(dialog);
    }
    return false;
  }
  if (type == QEvent::Hide &&
      dialogs_.contains(QPointer<QWidget>(qobject_cast<QWidget*>(watched)))) {
    // A dialog that goes leaves the keyboard with no window where no window manager hands it
    // back: the newest dialog still shown takes it again, else the window, unless another
    // window has it by then.
    QTimer::singleShot(0, this, [this] {
      if (!isVisible() || QApplication::activeWindow() != nullptr) {
        return;
      }
      for (auto it = dialogs_.crbegin(); it != dialogs_.crend(); ++it) {
        if (*it && (*it)->isVisible()) {
          (*it)->activateWindow();
          return;
        }
      }
      activateWindow();
    });
    return false;
  }
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return false;
  }
  auto* target = qobject_cast<QWidget*>(watched);
  if (target == nullptr || target == this || !isAncestorOf(target)) {
    return false;
  }
  // Drags of anything but files (text into an entry, say) stay with the widget.
  const QMimeData* mime = static_cast<QDropEvent*>(event)->mimeData();
  if (mime == nullptr || !mime->hasUrls()) {
    return false;
  }
  // A widget that takes some file drops itself (the cover area takes images) gets those.
  if (const auto* claimant = dynamic_cast<const ui::DropClaimant*>(target);
      claimant != nullptr && claimant->claimsDrop(*mime)) {
    return false;
  }
  return handleDragEvent(target, event);
}

bool MainWindow::handleDragEvent(QWidget* target, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);  // QDragEnterEvent and QDragMoveEvent derive
  if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) {
    drop->ignore();
    return true;
  }
  const QPointF position =
      target == this ? drop->position() : target->mapTo(this, drop->position());
  if (event->type() != QEvent::Drop) {
    // Refused where the drop would do nothing: the pointer says so, and the source of the
    // drag learns that nothing was dropped.
    if (acceptsDrop_ && !acceptsDrop_(position, drop->mimeData()->urls())) {
      drop->ignore();
    } else {
      drop->acceptProposedAction();
    }
    return true;
  }
  drop->acceptProposedAction();
  if (onDrop_) {
    const DropHandler run = onDrop_;
    run(position, drop->mimeData()->urls());
  }
  return true;
}

}  // namespace reelcraft
