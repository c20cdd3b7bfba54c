#pragma once

// The information dialog: the message, with the standard information icon, and an "OK"
// button. A long message scrolls inside the dialog, which stays on the screen.
//
// Thread contract: GUI thread only.

#include <QString>

class QDialog;
class QWidget;

namespace reelcraft {

// Shows the dialog at once over `parent` and returns it; it deletes itself when closed.
QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message);

}  // namespace reelcraft
