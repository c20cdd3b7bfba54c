/*
 * Builds the queue screen's callbacks from three small factories that bind a queue member function
 * to the follow-up work its button needs. Single-job actions may be refused and log that,
 * whole-queue actions report nothing, and clearing actions also forget the loaded videos. The
 * callbacks hold the queue by reference but own copies of the hooks they call. Clearing everything
 * runs at once or after a question, depending on the state of the jobs.
 */
#include "gui/shell/queue_actions.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/error.h"
#include "core/logging.h"
#include "gui/ui/question_dialog.h"

namespace reelcraft {

namespace {

// The question before "Clear All" removes jobs that are still to run: how many go, and
// whether one is stopped.
QString clearAllQuestion(int jobs, bool running) {
  QString text = jobs == 1 ? QStringLiteral("Remove the job from the queue?")
                           : QStringLiteral("Remove all %1 jobs from the queue?").arg(jobs);
  if (running) {
    text += QStringLiteral(" The running job will be stopped.");
  }
  return text;
}

}  // namespace

ui::QueueCallbacks queueActions(queue::Queue& jobs, const std::function<void()>& redraw,
                                const std::function<void()>& forgetVideos,
                                std::function<void()> back, QWidget* dialogParent) {
  auto jobAction = [&jobs, redraw](Status (queue::Queue::*op)(std::string_view),
                                   const char* failure) {
    return [&jobs, redraw, op, failure](const std::string& id) {
      // The redraw below runs after a refusal too, so the screen shows the queue's real state
      // whatever the outcome.
      if (const Status status = (jobs.*op)(id); !status) {
        logging::Debug(logging::SYS, failure, status.error().message);
      }
      redraw();
    };
  };
  auto queueAction = [&jobs, redraw](void (queue::Queue::*op)()) {
    return [&jobs, redraw, op] {
      (jobs.*op)();
      redraw();
    };
  };
  auto clearAction = [&jobs, redraw, forgetVideos](void (queue::Queue::*op)()) {
    return [&jobs, redraw, forgetVideos, op] {
      (jobs.*op)();
      // Runs between the queue change and the redraw, so that the redraw already sees both the
      // shortened queue and the forgotten videos.
      forgetVideos();
      redraw();
    };
  };
  return ui::QueueCallbacks{
      .onBack = std::move(back),
      .onPause = jobAction(&queue::Queue::Pause, "failed to pause job: %s"),
      .onResume = jobAction(&queue::Queue::Resume, "failed to resume job: %s"),
      .onCancel = jobAction(&queue::Queue::Cancel, "failed to cancel job: %s"),
      .onRemove = jobAction(&queue::Queue::Remove, "failed to remove job: %s"),
      .onMoveUp = jobAction(&queue::Queue::MoveUp, "failed to move job up: %s"),
      .onMoveDown = jobAction(&queue::Queue::MoveDown, "failed to move job down: %s"),
      .onPauseAll = queueAction(&queue::Queue::PauseAll),
      .onResumeAll = queueAction(&queue::Queue::ResumeAll),
      .onStart = queueAction(&queue::Queue::ResumeAll),
      .onClear = clearAction(&queue::Queue::Clear),
      .onClearAll =
          [&jobs, clear = clearAction(&queue::Queue::ClearAll), dialogParent,
           asking = std::make_shared<QPointer<QDialog>>()] {
            // The count takes in finished jobs as well, since they are removed too: two finished
            // jobs and one running give "Remove all 3 jobs from the queue? The running job will be
            // stopped."
            int count = 0;
            bool unfinished = false;
            bool running = false;
            for (const queue::JobRef& job : jobs.List()) {
              ++count;
              running = running || job->Status == queue::JobStatus::Running;
              unfinished = unfinished || job->Status == queue::JobStatus::Running ||
                           job->Status == queue::JobStatus::Pending ||
                           job->Status == queue::JobStatus::Paused;
            }
            // An empty queue also ends up here, as the loop found nothing unfinished.
            if (!unfinished) {
              clear();
              return;
            }
            // Copies of this callback share one pointer through the shared_ptr, and QPointer
            // becomes null once the dialog is destroyed. A second click therefore brings the open
            // question forward instead of stacking another.
            if (*asking) {
              (*asking)->raise();
              (*asking)->activateWindow();
              return;
            }
            *asking = showQuestionDialog(dialogParent, QStringLiteral("clearAllQuestion"),
                                         {.title = QStringLiteral("Clear All"),
                                          .message = clearAllQuestion(count, running),
                                          .proceed = QStringLiteral("Clear All"),
                                          .keep = QStringLiteral("Keep Jobs")},
                                         clear);
          },
  };
}

}  // namespace reelcraft
