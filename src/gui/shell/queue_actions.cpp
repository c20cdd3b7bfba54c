#include "gui/shell/queue_actions.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/logging.h"

namespace reelcraft {

ui::QueueCallbacks queueActions(queue::Queue& jobs, const std::function<void()>& redraw,
                                const std::function<void()>& forgetVideos,
                                std::function<void()> back) {
  auto jobAction = [&jobs, redraw](Status (queue::Queue::*op)(std::string_view),
                                   const char* failure) {
    return [&jobs, redraw, op, failure](const std::string& id) {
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
      .onClearAll = clearAction(&queue::Queue::ClearAll),
  };
}

}  // namespace reelcraft
