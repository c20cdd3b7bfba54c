#include "gui/ui/information_dialog.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr int kLabelWidth = 500;
constexpr QSize kScrollingSize(720, 480);

}  // namespace

QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message,
                               const std::vector<dialogAction>& actions) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, QStringLiteral("informationDialog"), title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(2 * ui::Padding);

  const int width = std::min(kLabelWidth, room.width());
  const bool scrolling =
      addIconMessageRow(dialog, layout, QStyle::SP_MessageBoxInformation, message,
                        QStringLiteral("informationMessage"), width, room);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  for (const dialogAction& action : actions) {
    QPushButton* button = buttons->addButton(action.label, QDialogButtonBox::ActionRole);
    button->setObjectName(action.objectName);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog, [run = action.run] {
      if (run) {
        run();
      }
    });
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);

  showWithin(dialog, scrolling ? kScrollingSize : QSize(width, 0), room);
  return dialog;
}

}  // namespace reelcraft
