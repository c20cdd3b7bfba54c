#include "gui/convert/convert_actions.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "core/convert/direct_run.h"
#include "core/convert/job_creation.h"
#include "core/convert/output_guard.h"
#include "core/convert/output_target.h"
#include "core/convert/own_output.h"
#include "core/logging.h"
#include "core/text.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/shell/main_window.h"
#include "gui/ui/notice.h"
#include "gui/ui/question_dialog.h"

namespace reelcraft {
namespace {

// The question's first sentence: what holds the name.
QString claimText(outputClaim claim, const QString& path) {
  switch (claim) {
    case outputClaim::RunningWork:
      return QStringLiteral("%1 is being written by a conversion that is running.").arg(path);
    case outputClaim::QueuedJob:
      return QStringLiteral("%1 is the output of a job in the queue.").arg(path);
    case outputClaim::Exists:
    case outputClaim::None:
      break;
  }
  return QStringLiteral("%1 already exists.").arg(path);
}

// Runs `proceed` at once when making `outputPath` replaces nothing. Otherwise asks first,
// naming the file, and runs it only on "Replace", with the file that was there when asked:
// the only one the run may then replace (anything else found there at its end is kept and
// the run takes the next free name). "Cancel" starts and queues nothing. Even then the file
// is replaced only when the new one is complete (the runs rename onto it). An output no run
// could make (a folder it cannot write in, a name too long, a directory there) is not asked
// about: the run or job is started and says why itself.
void askBeforeReplacing(convertScreenState& state, const std::string& outputPath,
                        std::function<void(std::optional<fileStamp>)> proceed) {
  if (const Status target = checkOutputTarget(outputPath); !target) {
    logging::Debug(logging::UI, "not asking before replacing: %s", target.error().message);
    proceed(std::nullopt);
    return;
  }
  const outputClaim claim = claimOnOutput(outputPath, state.app().jobQueue()->List());
  if (claim == outputClaim::None) {
    proceed(std::nullopt);
    return;
  }
  const std::optional<fileStamp> asked = stampOf(outputPath);
  logging::Debug(logging::UI, "asking before replacing %s", outputPath);
  const QString what = claimText(claim, QString::fromStdString(outputPath));
  showQuestionDialog(
      state.app().window(), QStringLiteral("questionDialog"),
      {.title = QStringLiteral("Replace File"),
       .message = what + QStringLiteral(
                             "\n\nReplace it? It stays as it is until the new file is complete."),
       .proceed = QStringLiteral("Replace"),
       .keep = QStringLiteral("Cancel")},
      state.app().whileAlive([outputPath, asked, proceed = std::move(proceed)] {
        logging::Debug(logging::UI, "replacing %s confirmed", outputPath);
        proceed(asked);
      }));
}

// Adds a job for the source with the current settings (asking first when its output would
// replace a file) and starts a stopped queue when `startQueue`. The "Queue" dialog confirms
// the add.
void addJob(convertScreenState& state, bool startQueue) {
  Expected<queue::Job> job = singleConvertJob(state.convert(), state.app().source().get());
  if (!job) {
    state.app().showError(QStringLiteral("Error"), job.error());
    return;
  }
  const std::string outputPath = job->OutputFile;
  askBeforeReplacing(
      state, outputPath,
      [&state, job = std::move(*job), startQueue](std::optional<fileStamp> replaceable) {
        queue::Job added = job;
        if (replaceable) {
          added.Config = withReplaceableOutput(added.Config, *replaceable);
        }
        addConvertJob(*state.app().jobQueue(), std::move(added));
        state.app().showInformation(QStringLiteral("Queue"), QStringLiteral("Job added to queue!"));
        if (startQueue && !state.app().jobQueue()->IsRunning()) {
          state.app().jobQueue()->Start();
          logging::Debug(logging::UI, "queue auto-started after adding job");
        }
      });
}

}  // namespace

void addToQueueAction(convertScreenState& state) {
  addJob(state, true);
}

void copyConvertCommandAction(convertScreenState& state, QWidget* button) {
  if (!state.app().source()) {
    return;
  }
  const std::string command =
      utils::ShellCommandLine(directConvertCommand(state.convert(), *state.app().source()));
  QGuiApplication::clipboard()->setText(QString::fromStdString(command));
  // Nothing runs: no command line goes to the log, where it would read as a run.
  logging::Debug(logging::UI, "ffmpeg command copied");
  ui::ShowNotice(button, QStringLiteral("ffmpeg command copied to clipboard"));
}

void convertNowAction(convertScreenState& state) {
  if (state.app().jobQueue()->IsRunning()) {
    state.app().showInformation(QStringLiteral("Queue Active"),
                                QStringLiteral("The conversion queue is currently running. Click "
                                               "\"Add to Queue\" to add this video to the queue "
                                               "instead."));
    addJob(state, false);
    return;
  }
  // Without a source, while a run is busy or with an output it refuses (a name that is a
  // path, a folder it cannot write in), the run
  // says so itself (or does nothing): there is no file to ask about.
  if (!state.app().source() || state.app().convertBusy() || !state.convert().CheckOutput()) {
    state.app().directConvert().startConvert(state.convert(), state.app().source().get());
    return;
  }
  // The run starts with the settings and source of the press, whatever changes meanwhile.
  askBeforeReplacing(state, state.convert().OutputPath(state.app().source()->Path),
                     [&state, settings = state.convert(),
                      source = state.app().source()](std::optional<fileStamp> replaceable) {
                       state.app().directConvert().startConvert(settings, source.get(),
                                                                replaceable);
                     });
}

}  // namespace reelcraft
