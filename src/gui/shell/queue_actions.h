#pragma once

// What the queue screen's buttons do to the job queue. Every action logs a refusal under
// [SYS] and redraws; the user sees no dialog for those. Clearing also forgets the loaded
// videos, but the user stays on the queue screen. "Clear All" asks first while a job is
// pending, paused or running ("Remove all N jobs from the queue?", default "Keep Jobs").
//
// Thread contract: GUI thread only (the queue locks itself).

#include <functional>

#include "core/queue/queue.h"
#include "gui/ui/queue_view.h"

class QWidget;

namespace reelcraft {

// The screen's callbacks on `jobs`: `redraw` after every action, `forgetVideos` after a clear,
// `back` for "← Back"; the question stands over `dialogParent`. `jobs` must outlive the
// callbacks.
ui::QueueCallbacks queueActions(queue::Queue& jobs, const std::function<void()>& redraw,
                                const std::function<void()>& forgetVideos,
                                std::function<void()> back, QWidget* dialogParent);

}  // namespace reelcraft
