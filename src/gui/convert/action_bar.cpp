/*
 * Lays out the convert screen's bottom row and sets its first texts and enabled states from one
 * look at the application state. Nothing here follows later changes: the returned struct hands out
 * the widgets so that conversionWatcher can update them on its timer. The widgets become children
 * of the row when added to its layout, so those pointers are good only while the row lives. The
 * button handlers hold `state` by reference, so it must outlive the bar.
 */
#include "gui/convert/action_bar.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui/convert/convert_actions.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/shell/modules_list.h"
#include "gui/ui/activity_bar.h"
#include "gui/ui/buttons.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/theme.h"
#include "gui/ui/tinted_bar.h"

namespace reelcraft {

void setActivity(QProgressBar* activity, bool running) {
  // An endless bar animates only while its range is empty.
  activity->setRange(0, running ? 0 : 1);
  // Visibility has to follow `running`: conversionWatcher compares isHidden() with the busy flag
  // to call this only on a change.
  activity->setVisible(running);
}

actionBar buildActionBar(convertScreenState& state, std::function<void()> reset) {
  actionBar parts;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::Padding);

  QPushButton* resetButton =
      ui::MakeButton(QStringLiteral("Reset"), ui::Emphasis::Medium, std::move(reset));
  resetButton->setObjectName(QStringLiteral("resetButton"));
  layout->addWidget(resetButton);

  parts.activity = new ui::ActivityBar;
  parts.activity->setObjectName(QStringLiteral("convertActivity"));
  parts.activity->setMaximumWidth(120);
  auto* status = new ui::ElidedLabel;
  status->setObjectName(QStringLiteral("convertStatus"));
  parts.status = status;
  layout->addWidget(parts.activity);
  // The stretch of 1 gives the status line the spare width, which keeps the buttons at the right
  // edge.
  layout->addWidget(parts.status, 1);

  parts.cancel = ui::MakeButton(QStringLiteral("Cancel"), ui::Emphasis::Danger, [&state] {
    // Asked again at the press, because the button's enabled state is refreshed only once per
    // watcher tick and may lag behind the conversion.
    if (state.app().directConvert().canCancel()) {
      state.app().convertCancel();
    }
  });
  parts.cancel->setObjectName(QStringLiteral("cancelButton"));
  parts.addToQueue = ui::MakeButton(QStringLiteral("Add to Queue"), ui::Emphasis::Medium,
                                    [&state] { addToQueueAction(state); });
  parts.addToQueue->setObjectName(QStringLiteral("addToQueueButton"));
  parts.convertNow = ui::MakeButton(QStringLiteral("CONVERT NOW"), ui::Emphasis::High,
                                    [&state] { convertNowAction(state); });
  parts.convertNow->setObjectName(QStringLiteral("convertNowButton"));
  layout->addWidget(parts.cancel);
  layout->addWidget(parts.addToQueue);
  layout->addWidget(parts.convertNow);

  const bool hasSource = state.app().source() != nullptr;
  const bool busy = state.app().convertBusy();
  QString text =
      hasSource ? QStringLiteral("Ready to convert") : QStringLiteral("Load a video to convert");
  if (busy) {
    text = QString::fromStdString(state.app().convertStatus());
  }
  status->setFullText(text);
  setActivity(parts.activity, busy);
  // Before the queue is looked at, a loaded source with no run gives Cancel off and the other two
  // on; a busy run gives the reverse.
  parts.cancel->setEnabled(busy);
  parts.addToQueue->setEnabled(hasSource && !busy);
  parts.convertNow->setEnabled(hasSource && !busy);
  if (state.app().jobQueue()->IsRunning()) {
    parts.convertNow->setEnabled(false);
    parts.addToQueue->setEnabled(true);
  }

  parts.bar = new ui::TintedBar(moduleColor("convert"), row);
  parts.bar->setObjectName(QStringLiteral("actionBar"));
  return parts;
}

}  // namespace reelcraft
