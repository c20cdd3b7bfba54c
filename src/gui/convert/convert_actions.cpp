#include "gui/convert/convert_actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "core/convert/direct_run.h"
#include "core/convert/job_creation.h"
#include "core/logging.h"
#include "core/text.h"
#include "gui/shell/app_state.h"

namespace reelcraft {
namespace {

// Adds the job; true when it was added (the "Queue" dialog is then showing).
bool addJob(appState& state) {
  Expected<std::string> added =
      addConvertToQueue(*state.jobQueue, state.convert, state.source.get());
  if (!added) {
    state.showError(QStringLiteral("Error"), added.error());
    return false;
  }
  state.showInformation(QStringLiteral("Queue"), QStringLiteral("Job added to queue!"));
  return true;
}

}  // namespace

void addToQueueAction(appState& state) {
  if (addJob(state) && !state.jobQueue->IsRunning()) {
    state.jobQueue->Start();
    logging::Debug(logging::UI, "queue auto-started after adding job");
  }
}

void copyConvertCommandAction(appState& state) {
  if (!state.source) {
    return;
  }
  const std::string command =
      utils::ShellCommandLine(directConvertCommand(state.convert, *state.source));
  QGuiApplication::clipboard()->setText(QString::fromStdString(command));
  logging::Debug(logging::UI, "convert command copied: %s", command);
  state.showInformation(QStringLiteral("Copied"),
                        QStringLiteral("ffmpeg command copied to clipboard"));
}

void convertNowAction(appState& state) {
  if (state.jobQueue->IsRunning()) {
    state.showInformation(QStringLiteral("Queue Active"),
                          QStringLiteral("The conversion queue is currently running. Click "
                                         "\"Add to Queue\" to add this video to the queue "
                                         "instead."));
    addJob(state);
    return;
  }
  state.directConvert().startConvert(state.convert, state.source.get());
}

}  // namespace reelcraft
