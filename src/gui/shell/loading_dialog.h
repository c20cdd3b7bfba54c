#pragma once

// The "Loading Videos" dialog of one batch load: "Loading <done>/<total>" above a progress
// bar, and a "Cancel" button. It is not modal: the main window keeps taking input, and so
// its close, while videos load. It may open busy (an endless bar), while the files are still
// being probed before the count can start, and then count on in the same dialog.
//
// Thread contract: GUI thread only. The widgets are guarded pointers, so a step posted after
// the dialog is gone does nothing.

#include <functional>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

class QWidget;

namespace reelcraft {

class loadingDialog {
 public:
  // Shows the dialog over `parent` at "Loading 0/<total>", with an endless bar when `busy`.
  // Cancel hides it at once and then runs onCancel.
  void Show(QWidget* parent, int total, std::function<void()> onCancel, bool busy = false);
  // Whether the dialog is on screen.
  bool Shown() const { return dialog_ != nullptr && dialog_->isVisible(); }
  // From busy to counting: "Loading 0/<total>" and a bar that counts to total.
  void Count(int total);
  // "Loading <done>/<total>" and the bar at done.
  void SetDone(int done, int total);
  // Hides the dialog and deletes it later.
  void Close();

 private:
  QPointer<QDialog> dialog_;
  QPointer<QLabel> label_;
  QPointer<QProgressBar> bar_;
};

}  // namespace reelcraft
