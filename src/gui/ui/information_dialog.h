#pragma once

// The information dialog: the message, with the standard information icon, and an "OK"
// button, with the dialog's own action buttons (if any) beside it. A long message scrolls inside
// the dialog, which stays on the screen.
//
// Thread contract: GUI thread only.

#include <functional>
#include <vector>

#include <QString>

class QDialog;
class QWidget;

namespace reelcraft {

// A button of a dialog beside "OK": pressing it runs `run` and leaves the dialog open.
struct dialogAction {
  QString label;
  QString objectName;
  std::function<void()> run;
};

// Shows the dialog over `parent`, with the keyboard's focus on "OK", and returns it; it deletes
// itself when closed, and only then. Informations stack: one still open over `parent` stays,
// under the new one, which is set off a little down and to the right of where it would
// stand alone, so every result is read before the user closes it.
QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message,
                               const std::vector<dialogAction>& actions = {});

}  // namespace reelcraft
