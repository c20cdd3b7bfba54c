#include "gui/ui/message_dialog.h"

#include <algorithm>

#include <QBoxLayout>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextOption>

#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

// Title bar and borders of the window manager's frame, unknown before the dialog shows.
constexpr QSize kFrameAllowance(32, 64);
// Longer messages are never measured for a label: wrapping a label's text is far slower
// than a text area's, and no such message fits a label anyway.
constexpr qsizetype kLabelTextLimit = 4000;

bool fitsAsLabel(const QString& message, const QFont& font, int width, int maxHeight) {
  if (message.size() > kLabelTextLimit) {
    return false;
  }
  const QRect needed =
      QFontMetrics(font).boundingRect(QRect(0, 0, width, maxHeight), Qt::TextWordWrap, message);
  return needed.width() <= width && needed.height() <= maxHeight;
}

}  // namespace

QDialog* newMessageDialog(QWidget* parent, const QString& objectName, const QString& title) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Not modal: a modal dialog makes Qt drop the window manager's close request for the
  // window it blocks, and the window must close whatever dialog is up.
  dialog->setWindowTitle(title);
  return dialog;
}

QWidget* newMessageView(const QString& message, const QString& objectName, int width, int maxHeight,
                        QWidget* parent) {
  if (fitsAsLabel(message, parent->font(), width, maxHeight)) {
    auto* label = new QLabel(message, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
  }
  auto* area = new QPlainTextEdit(parent);
  area->setObjectName(objectName);
  area->setReadOnly(true);
  area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  area->setPlainText(message);
  return area;
}

bool isScrollingMessageView(const QWidget* view) {
  return qobject_cast<const QPlainTextEdit*>(view) != nullptr;
}

bool addIconMessageRow(QDialog* dialog, QBoxLayout* layout, QStyle::StandardPixmap icon,
                       const QString& message, const QString& objectName, int width, QSize room) {
  auto* row = new QHBoxLayout();
  row->setSpacing(3 * ui::Padding);
  auto* picture = new QLabel(dialog);
  const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
  picture->setPixmap(
      dialog->style()->standardIcon(icon, nullptr, dialog).pixmap(iconSize, iconSize));
  picture->setAlignment(Qt::AlignTop);
  row->addWidget(picture, 0, Qt::AlignTop);

  QWidget* view = newMessageView(
      message, objectName, std::max(1, contentWidth(layout, width) - iconSize - row->spacing()),
      room.height() / 2, dialog);
  row->addWidget(view, 1);
  layout->addLayout(row, 1);
  return isScrollingMessageView(view);
}

QSize dialogRoom(const QWidget* parent) {
  const QScreen* screen = parent != nullptr ? parent->screen() : nullptr;
  if (screen == nullptr) {
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  }
  return (screen->availableGeometry().size() - kFrameAllowance).expandedTo(QSize(1, 1));
}

int contentWidth(const QBoxLayout* layout, int width) {
  const QMargins margins = layout->contentsMargins();
  return std::max(1, width - margins.left() - margins.right());
}

void showWithin(QDialog* dialog, QSize preferred, QSize room, QPoint offset) {
  QSize size = preferred.boundedTo(room);
  if (dialog->hasHeightForWidth()) {
    size.setHeight(
        std::min(std::max(size.height(), dialog->heightForWidth(size.width())), room.height()));
  }
  dialog->setMaximumSize(room);
  dialog->resize(size);
  dialog->show();
  // The keyboard goes to the new dialog, so Enter and Escape answer it: without a window
  // manager that hands it over (or with one that keeps new windows in the background) the
  // focus would stay in the window behind it.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      button->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  dialog->raise();
  dialog->activateWindow();
  if (!offset.isNull()) {
    dialog->move(dialog->pos() + offset);
  }
  // Centred over a window larger than the screen, or placed with a guessed frame, the
  // dialog may stick out: it is moved back onto the screen, its frame included.
  if (const QScreen* screen = dialog->screen()) {
    const QRect available = screen->availableGeometry();
    QRect frame = dialog->frameGeometry();
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    if (frame.topLeft() != dialog->frameGeometry().topLeft()) {
      dialog->move(frame.topLeft());
    }
  }
}

}  // namespace reelcraft
