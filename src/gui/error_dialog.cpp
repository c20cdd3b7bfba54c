/*
 * Builds and shows a dialog with an error's message, a button that copies it and a button that
 * closes it, and returns without waiting for the user.
 */
#include "gui/error_dialog.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "gui/ui/buttons.h"
#include "gui/ui/theme.h"

namespace reelcraft {

QDialog* showErrorWithCopy(QWidget* parent, const QString& title, const Error& err) {
  const QString message = QString::fromStdString(err.message);

  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("errorDialog"));
  // The dialog deletes itself once closed, so a caller must not delete it afterwards or use the
  // returned pointer without tracking its lifetime.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);

  auto* label = new QLabel(message, dialog);
  label->setObjectName(QStringLiteral("errorMessage"));
  label->setWordWrap(true);
  // Messages can hold paths or tool output; as plain text, something like <b> is shown literally
  // instead of being taken as markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The lambda holds its own copy of the message, as the click comes after this function has
  // returned.
  QPushButton* copy = ui::MakeButton(QStringLiteral("Copy Error"), ui::Emphasis::Medium,
                                     [message] { QGuiApplication::clipboard()->setText(message); });
  // Push buttons in a dialog are auto-default, so with the focus here Enter would copy; this
  // leaves Enter to Close.
  copy->setAutoDefault(false);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(ui::Padding);
  layout->addWidget(label);
  layout->addStretch(1);
  layout->addWidget(copy);
  layout->addWidget(buttons);

  dialog->resize(500, 200);
  dialog->show();
  return dialog;
}

}  // namespace reelcraft
