#include "gui/convert/snippet_progress_dialog.h"

#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui/message_dialog.h"
#include "gui/ui/theme.h"

namespace reelcraft {

QDialog* showSnippetProgressDialog(QWidget* parent, std::function<void()> onCancel) {
  QDialog* dialog = newMessageDialog(parent, QStringLiteral("snippetProgressDialog"),
                                     QStringLiteral("Generating Snippet"));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(2 * ui::Padding);
  auto* label = new QLabel(
      QStringLiteral("Generating 20-second snippet...\nThis may take 20-30 seconds for WMV files."),
      dialog);
  label->setObjectName(QStringLiteral("snippetProgressMessage"));
  column->addWidget(label);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  column->addWidget(buttons);
  // Every way the user closes it (the button, the title bar, Escape) ends in rejected.
  QObject::connect(dialog, &QDialog::rejected, dialog, std::move(onCancel));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->setMinimumWidth(360);
  dialog->show();
  return dialog;
}

void closeSnippetProgressDialog(QDialog* dialog) {
  if (dialog == nullptr) {
    return;
  }
  // Disconnected first: closing a QDialog rejects it, and that must not count as a cancel.
  QObject::disconnect(dialog, &QDialog::rejected, nullptr, nullptr);
  dialog->close();
}

}  // namespace reelcraft
