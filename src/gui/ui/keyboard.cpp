/*
 * Adds keyboard handling to widgets through small helper objects: shortcuts that click a button or
 * run an action, and event filters that watch a control or a screen. Each helper is a child of the
 * widget it is attached to or was made for, so Qt deletes it with that widget and callers free
 * nothing. KeepOwnKeys and ChainTabOrder work from the child widgets that exist at the time of the
 * call, so they belong after the controls are built.
 */
#include "gui/ui/keyboard.h"

#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>

#include "gui/ui/control_names.h"

namespace reelcraft::ui {
namespace {

bool isArrowOrPage(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

// Whether the control uses the key (without Ctrl, Alt or Meta) itself.
bool usesKey(const QWidget* control, const QKeyEvent& key) {
  // Shift is not in the mask, so a shifted letter still counts as the control's key.
  if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  const int k = key.key();
  if (qobject_cast<const QComboBox*>(control) != nullptr) {
    // The text test catches printable keys. Return carries only a carriage return, which trims to
    // nothing, so it is not claimed.
    return k == Qt::Key_Space || isArrowOrPage(k) || !key.text().trimmed().isEmpty();
  }
  if (qobject_cast<const QAbstractSlider*>(control) != nullptr ||
      qobject_cast<const QAbstractSpinBox*>(control) != nullptr ||
      qobject_cast<const QTabBar*>(control) != nullptr) {
    return isArrowOrPage(k);
  }
  // Must precede the QAbstractButton test: a radio button is one too and would lose its arrow keys
  // there.
  if (qobject_cast<const QRadioButton*>(control) != nullptr) {
    return k == Qt::Key_Space || isArrowOrPage(k);
  }
  if (qobject_cast<const QAbstractButton*>(control) != nullptr) {
    return k == Qt::Key_Space;
  }
  return false;
}

class ownKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The two type checks come first because they make the casts valid: ShortcutOverride arrives
    // as a QKeyEvent.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        usesKey(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event))) {
      event->accept();
    }
    return false;
  }
};

class focusOnShow : public QObject {
 public:
  focusOnShow(QWidget* screen, QWidget* target) : QObject(screen), target_(target) {
    screen->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // After the show has settled: the screen it replaces may still hand the focus on.
      QTimer::singleShot(0, this, [this] {
        // By the time the timer fires, the target may have been deleted, hidden or disabled.
        if (target_ && target_->isVisible() && target_->isEnabled()) {
          target_->setFocus(Qt::OtherFocusReason);
        }
      });
    }
    return false;
  }

 private:
  QPointer<QWidget> target_;
};

}  // namespace

// The empty list is turned away too, because the first sequence is read at the end.
void AddShortcut(QAbstractButton* button, std::initializer_list<QKeySequence> keys) {
  if (button == nullptr || keys.size() == 0) {
    return;
  }
  for (const QKeySequence& sequence : keys) {
    auto* shortcut = new QShortcut(sequence, button);
    shortcut->setContext(Qt::WindowShortcut);
    QPointer<QAbstractButton> target(button);
    QObject::connect(shortcut, &QShortcut::activated, button, [target] {
      if (target) {
        target->click();
      }
    });
  }
  ShowShortcut(button, *keys.begin());
}

QShortcut* AddKeyAction(QWidget* owner, const QKeySequence& keys, std::function<void()> action) {
  auto* shortcut = new QShortcut(keys, owner);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, owner, [action = std::move(action)] {
    // Runs a copy because the action may delete the owner, and with it the connection holding the
    // original.
    const std::function<void()> run = action;
    run();
  });
  return shortcut;
}

void KeepOwnKeys(QWidget* root) {
  auto* filter = new ownKeys(root);
  for (QWidget* control : root->findChildren<QWidget*>()) {
    if ((control->focusPolicy() & Qt::TabFocus) != 0) {
      control->installEventFilter(filter);
    }
  }
}

void ChainTabOrder(std::initializer_list<QWidget*> groups) {
  std::vector<QWidget*> chain;
  for (QWidget* group : groups) {
    if (group == nullptr) {
      continue;
    }
    if ((group->focusPolicy() & Qt::TabFocus) != 0) {
      chain.push_back(group);
    }
    // A drop-down's list is a window of its own (a popup) once it exists: it takes no part in
    // the Tab order of the window the group lies in.
    const QWidget* window = group->window();
    for (QWidget* control : group->findChildren<QWidget*>()) {
      // A control with a focus proxy hands its focus on, like the line edit inside a spin box, so
      // it gets no stop.
      if ((control->focusPolicy() & Qt::TabFocus) != 0 && control->focusProxy() == nullptr &&
          control->window() == window) {
        chain.push_back(control);
      }
    }
  }
  // Links neighbours front to back: A, B, C gives A-B, then B-C. Fewer than two controls link
  // nothing.
  for (size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1], chain[i]);
  }
}

void FocusWhenShown(QWidget* screen, QWidget* target) {
  if (screen != nullptr && target != nullptr) {
    new focusOnShow(screen, target);
  }
}

}  // namespace reelcraft::ui
