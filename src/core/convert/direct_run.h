#pragma once

// The direct conversion ("CONVERT NOW"): one ffmpeg run outside the job queue, with a status
// line of percentage, elapsed time, ETA and speed, cancellation, and a final check of the
// output by probing it.
//
// Thread contract:
// - startConvert, cancelConvert, setStatus, resetStatus and the destructor are called on the
//   GUI thread. Every step a run takes on the GUI's behalf (status texts, the final dialog,
//   releasing the busy flag) is handed to the post function, which must queue it for the GUI
//   thread without blocking; the dialog callback therefore always runs on the GUI thread.
// - convertBusy, convertStatus and convertProgress may be read from any thread (the screen's
//   watcher task): the flag is atomic, the text, the progress and the cancel function are
//   guarded by one mutex.
// - Each run has its own task, which owns the ffmpeg process and its standard-error buffer
//   and probes the output. A run's posted steps stay harmless after the object is gone.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/convert/convert_config.h"
#include "core/convert/dialog_request.h"
#include "core/convert/own_output.h"
#include "core/media/video_source.h"

namespace reelcraft {

namespace detail {
struct directConversionState;
}

// The status texts of a run, in the order a run sets them (a progress line from
// progressStatusLine comes between "Running ffmpeg…" and the final ones).
inline constexpr std::string_view StatusPreparing = "Preparing conversion\u2026";
inline constexpr std::string_view StatusRunning = "Running ffmpeg\u2026";
inline constexpr std::string_view StatusCancelling = "Cancelling\u2026";
inline constexpr std::string_view StatusValidating = "Validating output\u2026";
inline constexpr std::string_view StatusDone = "Done";
inline constexpr std::string_view StatusFailed = "Failed";
inline constexpr std::string_view StatusCancelled = "Cancelled";

// A step for the GUI thread, and the function that queues one there (run later, in order).
using GuiStep = std::function<void()>;
using PostFunc = std::function<void(GuiStep)>;
// Shows a dialog; called on the GUI thread.
using DialogFunc = std::function<void(const dialogRequest&)>;

// The command "CONVERT NOW" runs for `source` with `settings`, program name first.
std::vector<std::string> directConvertCommand(const convertConfig& settings,
                                              const videoSource& source);

class directConversion {
 public:
  directConversion(PostFunc post, DialogFunc showDialog);
  // Cancels a run still going (its ffmpeg is killed) and waits for its task to end.
  ~directConversion();
  directConversion(const directConversion&) = delete;
  directConversion& operator=(const directConversion&) = delete;

  // "CONVERT NOW": without a source, shows "Convert": "Load a video first."; while a run is
  // busy, does nothing. Otherwise converts `source` with a copy of `settings` to the
  // settings' OutputPath (no DVD rules) and returns true. The run ends in "Done"
  // (with "Convert": "Saved <path>"), "Failed" (with a "Conversion Failed" error dialog) or
  // "Cancelled" (without a dialog); the busy flag is released just before that last text.
  // ffmpeg writes a staged file beside the output (stagedOutput), which only a run that
  // succeeded and probes renames onto the output ("convert: renamed <staged> to <output>");
  // every other end removes it, and whatever was at the output path stays as it was.
  // Replacing an existing output is the caller's question to ask before calling; the run then
  // replaces only `replaceable`, the file the user was asked about (same device, inode and
  // birth). From the call until the run has ended, the output is claimed (outputClaims). When
  // the run ends and anything else is at the output (a file made meanwhile, another run's
  // output), that stays as it is and the run is saved under the next free name ("<name>-2",
  // …): "Saved <that path>" with a line saying why, and "output existed when the conversion
  // ended; saved as <path>" in the log. An output name the final rename could not make (too
  // long for the file system, a directory there) fails before ffmpeg starts with the rename's
  // words ("cannot rename <staged> to <output>: File name too long"). Just before
  // ffmpeg starts, an output that is the same file as the source or the cover picture fails
  // the run with "output would overwrite the input: <path>". An output name that is a path or
  // an output folder that is missing or not writable (CheckOutput), or a folder the staged
  // file cannot be made in, starts nothing:
  // "Conversion Failed" shows "convert failed: <why>". Every start refused before ffmpeg runs
  // is logged under [FFMPEG] with its reason ("convert refused: <why>"; a staged file that
  // cannot be made: "convert failed: <why>"); ffmpeg's own start logs "convert command: ffmpeg
  // <its arguments>".
  bool startConvert(const convertConfig& settings, const videoSource* source,
                    std::optional<fileStamp> replaceable = std::nullopt);

  // "Cancel": while a run holds its cancel function, shows "Cancelling…" (not logged) and
  // cancels the run, which kills ffmpeg and removes its staged file.
  void cancelConvert();

  // Sets the status text and logs "convert status: <text>" under [FFMPEG].
  void setStatus(std::string_view text);
  // Clearing the loaded videos: the status of a run that has ended goes (empty, nothing
  // logged). A run still going is left as it is, busy, with its status and its cancel
  // function, until it ends.
  void resetStatus();

  bool convertBusy() const;
  std::string convertStatus() const;
  // How far the busy run is, as a percentage (0 to 100) from ffmpeg's progress against the
  // source's duration; 0 when no run is busy or none has reported yet. Any thread.
  double convertProgress() const;
  // A run's cancel function is in place.
  bool canCancel() const;
  // Run tasks that have not ended yet. A run's task ends just after its final report has
  // been posted and its cancel function cleared.
  int liveTasks() const;

 private:
  struct runTask {
    std::stop_source stop;
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };

  std::shared_ptr<detail::directConversionState> state_;
  std::mutex tasksMu_;  // guards tasks_
  std::list<runTask> tasks_;
};

}  // namespace reelcraft
