#pragma once

// What the queue screen's buttons do to the job queue. Every action logs a refusal under
// [SYS] and redraws; the user sees no dialog. Clearing also forgets the loaded videos, but
// the user stays on the queue screen.
//
// Thread contract: GUI thread only (the queue locks itself).

#include <functional>

#include "core/queue/queue.h"
#include "gui/ui/queue_view.h"

namespace reelcraft {

// The screen's callbacks on `jobs`: `redraw` after every action, `forgetVideos` after a clear,
// `back` for "← Back". `jobs` must outlive the callbacks.
ui::QueueCallbacks queueActions(queue::Queue& jobs, const std::function<void()>& redraw,
                                const std::function<void()>& forgetVideos,
                                std::function<void()> back);

}  // namespace reelcraft
