/*
 * Builds the dialog's widgets in Show() and keeps guarded pointers to the three that later calls
 * touch. The Cancel button and the dialog's own close both end in the rejected signal, which runs
 * the cancel action. Count() and SetDone() update the same label and bar afterwards, and do
 * nothing to widgets that have been deleted.
 */
#include "gui/shell/loading_dialog.h"

#include <utility>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "gui/ui/theme.h"

namespace reelcraft {

namespace {

QString loadingText(int done, int total) {
  return QString::fromStdString(fmt::sprintf("Loading %d/%d", done, total));
}

}  // namespace

void loadingDialog::Show(QWidget* parent, int total, std::function<void()> onCancel, bool busy) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("loadingDialog"));
  dialog->setWindowTitle(QStringLiteral("Loading Videos"));
  dialog->setWindowModality(Qt::NonModal);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(ui::Padding);
  auto* label = new QLabel(loadingText(0, total), dialog);
  auto* bar = new QProgressBar(dialog);
  // A range of 0..0 runs the bar without end.
  bar->setRange(0, busy ? 0 : total);
  bar->setValue(0);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  column->addWidget(label);
  column->addWidget(bar);
  column->addWidget(buttons);
  dialog->setMinimumWidth(320);
  // The dialog's own close (its title bar, Escape) cancels the same way.
  QObject::connect(dialog, &QDialog::rejected, dialog, std::move(onCancel));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->show();
  dialog_ = dialog;
  label_ = label;
  bar_ = bar;
}

void loadingDialog::Count(int total) {
  if (bar_) {
    // The range is set before the value, since QProgressBar ignores a value outside its range. A
    // total of 0 keeps the bar endless.
    bar_->setRange(0, total);
  }
  SetDone(0, total);
}

void loadingDialog::SetDone(int done, int total) {
  if (label_) {
    label_->setText(loadingText(done, total));
  }
  if (bar_) {
    bar_->setValue(done);
  }
}

void loadingDialog::Close() {
  if (dialog_) {
    // Hiding does not emit rejected, so closing from code does not run the cancel action.
    dialog_->hide();
    dialog_->deleteLater();
  }
}

}  // namespace reelcraft
