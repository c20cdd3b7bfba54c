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

#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr int kLabelWidth = 460;

}  // namespace

QDialog* showQuestionDialog(QWidget* parent, const QString& objectName, const questionText& text,
                            std::function<void()> onProceed) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, objectName, text.title);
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
      newMessageView(text.message, QStringLiteral("questionMessage"),
                     std::max(1, contentWidth(layout, width) - iconSize - row->spacing()),
                     room.height() / 2, dialog);
  row->addWidget(view, 1);
  layout->addLayout(row, 1);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* proceed = buttons->addButton(text.proceed, QDialogButtonBox::AcceptRole);
  QPushButton* keep = buttons->addButton(text.keep, QDialogButtonBox::RejectRole);
  proceed->setAutoDefault(false);
  keep->setDefault(true);
  keep->setFocus();
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Emitted once the dialog has closed, so the action may close the window it stands over.
  QObject::connect(dialog, &QDialog::accepted, dialog, [run = std::move(onProceed)] {
    if (run) {
      run();
    }
  });
  layout->addWidget(buttons);

  showWithin(dialog, QSize(width, 0), room);
  return dialog;
}

}  // namespace reelcraft
