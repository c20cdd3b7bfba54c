#pragma once

// What the convert screen's action buttons do with the shown source and the form's settings:
// convert at once, or add a job to the queue.
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft {

class convertScreenState;

// "Add to Queue": a job for the source with the current settings. On success the "Queue"
// dialog says "Job added to queue!" and a stopped queue is started; an error shows in the
// error dialog. When the job's output exists, or is the output of a job still pending,
// paused or running, the "Replace File" question names it first: "Replace" goes on,
// "Cancel" (the default) queues nothing.
void addToQueueAction(convertScreenState& state);

// "CONVERT NOW": while the queue runs, the "Queue Active" dialog steers the user to the queue
// and the job is added there (without starting the queue again); otherwise the direct
// conversion starts. Either way an output that would replace a file is asked about first, as
// for "Add to Queue"; a run started on "Replace" uses the settings and source of the press.
void convertNowAction(convertScreenState& state);

// "Copy ffmpeg command": the command "CONVERT NOW" would run for the shown source, each
// argument quoted for a POSIX shell, onto the clipboard, confirmed by a notice above `button`
// that goes by itself. Logs "ffmpeg command copied" under [UI]; nothing runs.
void copyConvertCommandAction(convertScreenState& state, QWidget* button);

}  // namespace reelcraft
