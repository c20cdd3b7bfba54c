#pragma once

// Keyboard access shared by the screens. Shortcuts that press a button: the shortcut clicks the
// button itself, so it does exactly what a click does, logs the same and does nothing while the
// button is disabled or not on screen (the shortcut belongs to the button and is live only where
// the button is). The first key sequence is appended to the button's tooltip, " (Ctrl+O)".
//
// Thread contract: GUI thread only.

#include <functional>
#include <initializer_list>

#include <QKeySequence>
#include <QString>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace reelcraft::ui {

// Shortcuts in the button's window that click it; the first joins its tooltip (ShowShortcut).
// Does nothing for a null button.
void AddShortcut(QAbstractButton* button, std::initializer_list<QKeySequence> keys);

// A shortcut in `owner`'s window that runs `action`, live while `owner` is visible and enabled.
QShortcut* AddKeyAction(QWidget* owner, const QKeySequence& keys, std::function<void()> action);

// Lets the focused control below `root` keep the keys it uses itself (Space presses a focused
// button, arrows move a slider or a drop-down, letters search a drop-down, a text field takes
// what it types), so a plain-key shortcut of the screen acts only where no control wants the
// key. Applies to the controls that exist under `root` when called.
void KeepOwnKeys(QWidget* root);

// Chains the Tab order through the controls under each group in turn (within a group in the
// order they were laid out), so Tab follows the screen's reading order.
void ChainTabOrder(std::initializer_list<QWidget*> groups);

// Gives `target` the focus once `screen` shows (when it is on screen then).
void FocusWhenShown(QWidget* screen, QWidget* target);

}  // namespace reelcraft::ui
