#pragma once

// The application's one error dialog: the message, wrapped, with a "Copy Error" button that
// puts it on the clipboard (the dialog stays open) and a "Close" button.
//
// Thread contract: GUI thread only.

#include <string>

#include <QString>

class QDialog;
class QWidget;

namespace reelcraft {

struct Error;

// Shows the dialog at once over `parent` (not modal, closed with it) and returns it; it
// deletes itself when closed.
QDialog* showErrorWithCopy(QWidget* parent, const QString& title, const Error& err);

}  // namespace reelcraft
