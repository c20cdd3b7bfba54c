#pragma once

// The question dialog: the message, with the standard question icon, a button that does
// what is asked and a "Cancel" button. "Cancel" is the default (Return and Escape both
// cancel), so a hasty key press never does what the question warns of. Like the other
// dialogs it is not modal, which is why the answer comes back through a callback.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QString>

class QDialog;
class QWidget;

namespace reelcraft {

// Shows the dialog at once over `parent` and returns it; it deletes itself when closed.
// Pressing `acceptLabel` closes it and then runs `onAccept`; "Cancel", Escape or closing the
// window runs nothing.
QDialog* showQuestionDialog(QWidget* parent, const QString& title, const QString& message,
                            const QString& acceptLabel, std::function<void()> onAccept);

}  // namespace reelcraft
