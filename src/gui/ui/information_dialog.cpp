#include "gui/ui/information_dialog.h"

#include <algorithm>

#include <QApplication>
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
constexpr const char* kObjectName = "informationDialog";

// How far each information dialog still open over the parent moves a new one down and to
// the right, so the one under it shows its title and the user sees there is more to read;
// after kCascadeSteps the cascade starts again where it began, rather than run off the screen.
constexpr int kCascadeStep = 24;
constexpr int kCascadeSteps = 8;

// The information dialogs shown over `parent`.
int informationsOver(const QWidget* parent) {
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    shown += dialog != nullptr && dialog->parentWidget() == parent &&
                     dialog->objectName() == QLatin1String(kObjectName) && dialog->isVisible()
                 ? 1
                 : 0;
  }
  return shown;
}

}  // namespace

QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message,
                               const std::vector<dialogAction>& actions) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, QLatin1String(kObjectName), title);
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

  // Every result stays until the user closes it: a new one goes on top of those still open,
  // none replaces another.
  const int step = kCascadeStep * (informationsOver(parent) % kCascadeSteps);
  showWithin(dialog, scrolling ? kScrollingSize : QSize(width, 0), room, QPoint(step, step));
  return dialog;
}

}  // namespace reelcraft
