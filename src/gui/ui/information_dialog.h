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

// Shows the dialog at once over `parent` and returns it; it deletes itself when closed.
QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message,
                               const std::vector<dialogAction>& actions = {});

}  // namespace reelcraft
