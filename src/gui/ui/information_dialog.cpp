#include "gui/ui/information_dialog.h"

#include <algorithm>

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

constexpr int kLabelWidth = 500;
constexpr QSize kScrollingSize(720, 480);

}  // namespace

QDialog* showInformationDialog(QWidget* parent, const QString& title, const QString& message) {
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, QStringLiteral("informationDialog"), title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(2 * ui::Padding);

  auto* row = new QHBoxLayout();
  row->setSpacing(3 * ui::Padding);
  auto* icon = new QLabel(dialog);
  const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
  icon->setPixmap(dialog->style()
                      ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, dialog)
                      .pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);

  const int width = std::min(kLabelWidth, room.width());
  QWidget* view =
      newMessageView(message, QStringLiteral("informationMessage"),
                     std::max(1, contentWidth(layout, width) - iconSize - row->spacing()),
                     room.height() / 2, dialog);
  const bool scrolling = isScrollingMessageView(view);
  row->addWidget(view, 1);
  layout->addLayout(row, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);

  showWithin(dialog, scrolling ? kScrollingSize : QSize(width, 0), room);
  return dialog;
}

}  // namespace reelcraft
