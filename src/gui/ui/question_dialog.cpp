#include "gui/ui/question_dialog.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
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

  auto* row = new QHBoxLayout();
  row->setSpacing(3 * ui::Padding);
  auto* icon = new QLabel(dialog);
  const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
  icon->setPixmap(dialog->style()
                      ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, dialog)
                      .pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);

  const int width = std::min(kLabelWidth, room.width());
  QWidget* view =
      newMessageView(message, QStringLiteral("questionMessage"),
                     std::max(1, contentWidth(layout, width) - iconSize - row->spacing()),
                     room.height() / 2, dialog);
  const bool scrolling = isScrollingMessageView(view);
  row->addWidget(view, 1);
  layout->addLayout(row, 1);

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
