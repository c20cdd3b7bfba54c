#include "gui/ui/information_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr int kLabelWidth = 500;
constexpr QSize kScrollingSize(720, 480);
constexpr const char* kObjectName = "informationDialog";

// Set on a dialog from its showing until the event loop comes round: the user has not had the
// chance to read it yet.
constexpr const char* kFresh = "reelcraftFresh";
// Set on a dialog built but held back until the one shown is dismissed.
constexpr const char* kWaiting = "reelcraftWaiting";

// The information dialog over `parent` that shows (`waiting` false) or waits (true), or null.
QDialog* informationOver(const QWidget* parent, bool waiting) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog != nullptr && dialog->parentWidget() == parent &&
        dialog->objectName() == QLatin1String(kObjectName) &&
        dialog->property(kWaiting).toBool() == waiting && (waiting || dialog->isVisible())) {
      return dialog;
    }
  }
  return nullptr;
}

void showFresh(QDialog* dialog, QSize preferred, QSize room) {
  dialog->setProperty(kWaiting, false);
  dialog->setProperty(kFresh, true);
  showWithin(dialog, preferred, room);
  QTimer::singleShot(0, dialog, [dialog] { dialog->setProperty(kFresh, false); });
}

// One information at a time over a parent. A new one replaces the one shown, so none piles up
// and none comes back once the newest is dismissed. Only when the one shown has just appeared,
// in the same step (one press that reports twice), does the new one wait until it is dismissed,
// so that both are read, in order; a later one replaces the waiting one.
void present(QDialog* dialog, QSize preferred, QSize room) {
  const QWidget* parent = dialog->parentWidget();
  if (QDialog* waiting = informationOver(parent, true)) {
    waiting->setProperty(kWaiting, false);
    waiting->deleteLater();
  }
  QDialog* shown = informationOver(parent, false);
  if (shown != nullptr && shown->property(kFresh).toBool()) {
    dialog->setProperty(kWaiting, true);
    QObject::connect(shown, &QDialog::finished, dialog,
                     [dialog, preferred, room] { showFresh(dialog, preferred, room); });
    return;
  }
  if (shown != nullptr) {
    shown->close();
  }
  showFresh(dialog, preferred, room);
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

  present(dialog, scrolling ? kScrollingSize : QSize(width, 0), room);
  return dialog;
}

}  // namespace reelcraft
