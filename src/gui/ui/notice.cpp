/*
 * Keeps one notice label per window, found again by its object name among the window's direct
 * children, so a second call reuses the box instead of stacking another. ShowNotice finds or
 * builds the label, gives it the text, places it and then starts the timer it owns, whose timeout
 * deletes it. The text has to be set before the placing, because the position is worked out from
 * the label's size.
 */
#include "gui/ui/notice.h"

#include <algorithm>

#include <QAccessible>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {
namespace {

const QString kName = QStringLiteral("notice");

QLabel* newNotice(QWidget* window) {
  auto* label = new QLabel(window);
  label->setObjectName(kName);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFocusPolicy(Qt::NoFocus);
  label->setTextFormat(Qt::PlainText);
  label->setMargin(2 * Padding);
  label->setFrameShape(QFrame::Box);
  // Dark words on the light text colour, like a tooltip: it stands out from every dark screen.
  QPalette p = label->palette();
  p.setColor(QPalette::Window, ToQColor(textColor));
  p.setColor(QPalette::WindowText, ToQColor(backgroundColor));
  label->setPalette(p);
  label->setAutoFillBackground(true);
  // A child of the label, so it is destroyed with it and ShowNotice can find it without a stored
  // pointer.
  auto* timer = new QTimer(label);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, label, &QObject::deleteLater);
  return label;
}

// Centred above the anchor, kept inside the window; below it when there is no room above.
void place(QLabel* notice, const QWidget* anchor, const QWidget* window) {
  notice->adjustSize();
  const QPoint top = anchor->mapTo(window, QPoint(anchor->width() / 2, 0));
  int x = top.x() - notice->width() / 2;
  int y = top.y() - notice->height() - Padding;
  if (y < 0) {
    y = top.y() + anchor->height() + Padding;
  }
  // The inner max keeps the upper bound at 0 or more, as std::clamp requires, when the notice is
  // wider than the window. A 180-pixel notice over a 100-pixel anchor at the left edge gets x = 50
  // - 90 = -40 and is moved to 0.
  x = std::clamp(x, 0, std::max(0, window->width() - notice->width()));
  y = std::clamp(y, 0, std::max(0, window->height() - notice->height()));
  notice->move(x, y);
}

}  // namespace

void ShowNotice(QWidget* anchor, const QString& text) {
  if (anchor == nullptr) {
    return;
  }
  QWidget* window = anchor->window();
  auto* notice = window->findChild<QLabel*>(kName, Qt::FindDirectChildrenOnly);
  if (notice == nullptr) {
    notice = newNotice(window);
  }
  notice->setText(text);
  place(notice, anchor, window);
  notice->show();
  notice->raise();
  // Starting a timer that is already running restarts it, which gives a reused notice its full
  // time.
  notice->findChild<QTimer*>()->start(NoticeTime);
  QAccessibleEvent alert(notice, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace reelcraft::ui
