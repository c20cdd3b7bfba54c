#include "gui/ui/question_dialog.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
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

QDialog* showQuestionDialog(QWidget* parent, const QString& title, const QString& message,
                            const QString& acceptLabel, std::function<void()> onAccept) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, QStringLiteral("questionDialog"), title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(2 * ui::Padding);

  const int width = std::min(kLabelWidth, room.width());
  const bool scrolling = addIconMessageRow(dialog, layout, QStyle::SP_MessageBoxQuestion, message,
                                           QStringLiteral("questionMessage"), width, room);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* accept = buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
  accept->setObjectName(QStringLiteral("questionAccept"));
  accept->setAutoDefault(false);
  ui::SetEmphasis(accept, ui::Emphasis::Danger);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("questionCancel"));
  cancel->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Closed first, so whatever the answer starts (another dialog, a screen change) comes after.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                   [dialog, onAccept = std::move(onAccept)] {
                     const std::function<void()> answer = onAccept;  // outlives the dialog
                     dialog->accept();
                     if (answer) {
                       answer();
                     }
                   });
  layout->addWidget(buttons);

  showWithin(dialog, scrolling ? kScrollingSize : QSize(width, 0), room);
  cancel->setFocus();
  return dialog;
}

}  // namespace reelcraft
