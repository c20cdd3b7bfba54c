#pragma once

// What a control is called and what it does, said twice: as the accessible name a screen
// reader announces ("Play", "Full screen") and as the tooltip the pointer shows. A control
// drawn as a bare symbol has no words of its own, so it needs both; a control beside a label
// takes that label's words. The tooltip keeps its tip apart from the key that triggers the
// control, so a shortcut added later shows in the tooltip without the tip being written again.
//
// Thread contract: GUI thread only, like every widget.

#include <QString>

class QKeySequence;
class QLabel;
class QWidget;

namespace reelcraft::ui {

// Names `control` and gives it the tooltip `tip` (the name when `tip` is empty), followed by
// the control's shortcut when one was shown with ShowShortcut. The tip is also the control's
// accessible description.
void NameControl(QWidget* control, const QString& name, const QString& tip = {});

// Gives `control` the tooltip and accessible description `tip` and leaves its name alone: for
// a control whose own words name it ("View Queue (3)").
void TipControl(QWidget* control, const QString& tip);

// Shows `keys` after the control's tip: "Play or pause the video (Space)". An empty sequence
// takes the shortcut off the tooltip again.
void ShowShortcut(QWidget* control, const QKeySequence& keys);

// The tooltip of a tip and its shortcut in brackets, in the desktop's words for the keys:
// "Play (Space)", or "(Space)" alone.
QString TipWithShortcut(const QString& tip, const QKeySequence& keys);

// The label beside `control` names it: it becomes the label's buddy (a screen reader reads
// the label for it) and takes the label's words as its accessible name.
void LabelControl(QLabel* label, QWidget* control);

}  // namespace reelcraft::ui
