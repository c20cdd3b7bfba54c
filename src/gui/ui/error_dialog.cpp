/*
 * Builds the error dialog around a message view whose kind decides the rest: a scrolling view gets
 * the larger size and all spare height, a plain one keeps its height with the spare space below
 * it. The room available for the parent bounds the view before it is built and is passed on when
 * the dialog is shown.
 */
#include "gui/ui/error_dialog.h"

#include <algorithm>

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "gui/ui/buttons.h"
#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr QSize kLabelSize(500, 200);
// A long message gets more room to scroll in.
constexpr QSize kScrollingSize(720, 480);

}  // namespace

QDialog* showErrorWithCopy(QWidget* parent, const QString& title, const Error& err) {
  const QString message = QString::fromStdString(err.message);
  const QSize room = dialogRoom(parent);

  QDialog* dialog = newMessageDialog(parent, QStringLiteral("errorDialog"), title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(ui::Padding);

  QWidget* view = newMessageView(message, QStringLiteral("errorMessage"),
                                 contentWidth(layout, std::min(kLabelSize.width(), room.width())),
                                 room.height() / 2, dialog);
  const bool scrolling = isScrollingMessageView(view);

  // The text is captured by value because the dialog outlives this call, and the caller's error
  // may not.
  QPushButton* copy = ui::MakeButton(QStringLiteral("Copy Error"), ui::Emphasis::Medium,
                                     [message] { QGuiApplication::clipboard()->setText(message); });
  // Buttons in a dialog are auto-default, so with focus here Enter would copy; switched off, Enter
  // stays with Close.
  copy->setAutoDefault(false);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

  layout->addWidget(view, scrolling ? 1 : 0);
  if (!scrolling) {
    layout->addStretch(1);
  }
  layout->addWidget(copy);
  layout->addWidget(buttons);

  showWithin(dialog, scrolling ? kScrollingSize : kLabelSize, room);
  return dialog;
}

}  // namespace reelcraft
