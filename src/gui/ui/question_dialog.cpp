/*
 * Builds a question dialog from the shared message-dialog helpers and can reword it while it is
 * open. The room on the parent's screen is worked out first, since it limits the message row as
 * well as the final size. The rewording finds the widgets again by the object names set during
 * building, so the names in both functions must stay equal.
 */
#include "gui/ui/question_dialog.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/ui/buttons.h"
#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr int kLabelWidth = 500;
constexpr QSize kScrollingSize(720, 480);

}  // namespace

QDialog* showQuestionDialog(QWidget* parent, const QString& objectName, const questionText& text,
                            std::function<void()> onProceed) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, objectName, text.title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(2 * ui::Padding);

  // A screen with room for only 400 pixels gives 400 here, not 500, so the message is measured at
  // the width the dialog really gets.
  const int width = std::min(kLabelWidth, room.width());
  const bool scrolling =
      addIconMessageRow(dialog, layout, QStyle::SP_MessageBoxQuestion, text.message,
                        QStringLiteral("questionMessage"), width, room);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* proceed = buttons->addButton(text.proceed, QDialogButtonBox::AcceptRole);
  proceed->setObjectName(QStringLiteral("questionAccept"));
  // An auto-default button would answer Enter whenever it held the focus; without that, Enter
  // still goes to the default button.
  proceed->setAutoDefault(false);
  ui::SetEmphasis(proceed, ui::Emphasis::Danger);
  QPushButton* keep = buttons->addButton(text.keep, QDialogButtonBox::RejectRole);
  keep->setObjectName(QStringLiteral("questionCancel"));
  // showWithin also looks for this flag to choose which button gets the focus.
  keep->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Emitted once the dialog has closed, so the action may close the window it stands over or
  // open another dialog.
  QObject::connect(dialog, &QDialog::accepted, dialog, [run = std::move(onProceed)] {
    // Calling an empty std::function would throw, so a question without an action just closes.
    if (run) {
      run();
    }
  });
  layout->addWidget(buttons);

  // The height of 0 is a floor: showWithin raises it to what the wrapped label needs at this
  // width.
  showWithin(dialog, scrolling ? kScrollingSize : QSize(width, 0), room);
  return dialog;
}

void setQuestionText(QDialog* dialog, const questionText& text) {
  dialog->setWindowTitle(text.title);
  const QString message = QStringLiteral("questionMessage");
  // The kind of view was settled when the dialog was built; a longer text does not turn a label
  // into a text area.
  if (auto* label = dialog->findChild<QLabel*>(message)) {
    label->setText(text.message);
  } else if (auto* area = dialog->findChild<QPlainTextEdit*>(message)) {
    area->setPlainText(text.message);
  }
  if (auto* proceed = dialog->findChild<QPushButton*>(QStringLiteral("questionAccept"))) {
    proceed->setText(text.proceed);
  }
  if (auto* keep = dialog->findChild<QPushButton*>(QStringLiteral("questionCancel"))) {
    keep->setText(text.keep);
  }
}

}  // namespace reelcraft
