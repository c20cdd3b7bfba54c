#pragma once

// The question dialog: a yes-or-no question with the standard question icon and two buttons,
// the one that goes ahead (in the danger colour) and the one that leaves things as they are.
// The second is the default (Enter), and Escape or closing the dialog answers it too, so a
// hasty key press never does what the question warns of. Not modal, like the other dialogs:
// the window behind it keeps working, and its close request still reaches it.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QString>

class QDialog;
class QWidget;

namespace reelcraft {

struct questionText {
  QString title;
  QString message;
  QString proceed;  // the button that goes ahead, e.g. "Quit" (object name "questionAccept")
  QString keep;     // the default button, which changes nothing (object name "questionCancel")
};

// Shows the question at once over `parent`, named `objectName`, and returns it; it deletes
// itself when closed. `onProceed` runs once the proceed button is pressed and the dialog has
// closed; no other answer runs anything.
QDialog* showQuestionDialog(QWidget* parent, const QString& objectName, const questionText& text,
                            std::function<void()> onProceed);

// Changes what the question on show asks (its title, message and buttons) in place, the
// answer's action unchanged: for a question whose subject changes while it shows.
void setQuestionText(QDialog* dialog, const questionText& text);

}  // namespace reelcraft
