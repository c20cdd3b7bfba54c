#include "core/convert/direct_run.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "core/convert/convert_args.h"
#include "core/convert/ffmpeg_failure.h"
#include "core/convert/ffmpeg_run.h"
#include "core/convert/output_claims.h"
#include "core/convert/output_guard.h"
#include "core/convert/output_target.h"
#include "core/convert/own_output.h"
#include "core/convert/progress_reader.h"
#include "core/logging.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {

// Shared by the object, its run tasks and every step they post, so that a step that runs
// after the object is gone finds `closed` set and does nothing.
struct detail::directConversionState {
  PostFunc post;
  DialogFunc showDialog;
  std::atomic<bool> busy{false};
  std::atomic<bool> closed{false};
  std::atomic<int> liveTasks{0};

  mutable std::mutex mu;
  std::string status;             // guarded by mu
  double progress = 0;            // guarded by mu: the current run's percentage
  std::function<void()> cancel;   // guarded by mu: convertCancel
  std::uint64_t cancelOwner = 0;  // guarded by mu: the run that stored `cancel`
  std::uint64_t currentRun = 0;   // guarded by mu: the run the busy flag and status belong to
  std::uint64_t runs = 0;         // guarded by mu: runs started so far
};

namespace {

using detail::directConversionState;
using State = std::shared_ptr<directConversionState>;

void writeStatus(directConversionState& s, std::string_view text) {
  {
    std::lock_guard lock(s.mu);
    s.status = std::string(text);
  }
  logging::Debug(logging::FFMPEG, "convert status: %s", text);
}

bool isCurrent(directConversionState& s, std::uint64_t run) {
  std::lock_guard lock(s.mu);
  return s.currentRun == run;
}

void post(const State& s, GuiStep step) {
  if (s->closed || !s->post) {
    return;
  }
  s->post([s, step = std::move(step)] {
    if (!s->closed) {
      step();
    }
  });
}

void postStatus(const State& s, std::uint64_t run, std::string text,
                std::optional<double> percent = std::nullopt) {
  post(s, [s, run, text = std::move(text), percent] {
    if (!isCurrent(*s, run)) {
      return;
    }
    if (percent) {
      std::lock_guard lock(s->mu);
      s->progress = *percent;
    }
    writeStatus(*s, text);
  });
}

// The final report: the dialog if any, then the busy flag released, then the final text.
void postFinal(const State& s, std::uint64_t run, std::optional<dialogRequest> dialog,
               std::string_view finalStatus) {
  post(s, [s, run, dialog = std::move(dialog), finalStatus] {
    if (dialog && s->showDialog) {
      s->showDialog(*dialog);
    }
    if (isCurrent(*s, run)) {
      s->busy = false;
      writeStatus(*s, finalStatus);
    }
  });
}

// Clears convertCancel only while it still holds this run's function: a run started after
// this one's final report keeps its own.
void clearCancel(directConversionState& s, std::uint64_t run) {
  std::function<void()> dropped;
  std::lock_guard lock(s.mu);
  if (s.cancelOwner == run) {
    dropped = std::move(s.cancel);
    s.cancel = nullptr;
    s.cancelOwner = 0;
  }
}

struct runPlan {
  std::uint64_t run = 0;
  convertConfig settings;  // the run's own copy: later edits cannot reach it
  convertInputs inputs;
  std::vector<std::string> inputPaths;  // the files ffmpeg reads, which the output must not be
  double duration = 0;
  // The file at the output the user agreed to replace, if any: the only one the run may.
  std::optional<fileStamp> replaceable;
};

// How a run ends: the dialog shown, if any, and the final status text.
struct runEnd {
  std::optional<dialogRequest> dialog;
  std::string_view status;
};

runEnd failureEnd(const std::string& error) {
  return {dialogRequest{.kind = dialogRequest::Kind::Error,
                        .title = "Conversion Failed",
                        .text = "convert failed: " + error},
          StatusFailed};
}

runEnd cancelledEnd() {
  logging::Debug(logging::FFMPEG, "convert cancelled");
  return {std::nullopt, StatusCancelled};
}

// Runs ffmpeg into the staged file, posting its progress as it goes. How the run ends when
// ffmpeg failed or was cancelled; nothing when it succeeded.
std::optional<runEnd> runFfmpeg(const State& s, const runPlan& plan, const convertInputs& inputs,
                                std::chrono::steady_clock::time_point start,
                                const std::stop_token& stop) {
  // The progress lines are read on this task as they arrive, so every one of them has been
  // handled (and its status posted) before the run goes on to its outcome.
  directProgressReader reader(plan.duration, [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  const process::Result result = runFfmpegConversion(
      "convert command:", buildConvertArgs(plan.settings, inputs),
      [&](std::string_view line) {
        directProgressStep step = reader.Line(line);
        if (step.status) {
          postStatus(s, plan.run, std::move(*step.status), step.percent);
        }
        return !step.stop;
      },
      stop);
  if (result.startFailed) {
    logging::Debug(
        logging::FFMPEG,
        result.outputPipeFailed ? "convert stdout pipe failed: %s" : "convert failed to start: %s",
        result.error);
    return failureEnd(result.error);
  }

  if (!result.ok()) {
    if (result.cancelled || stop.stop_requested()) {
      return cancelledEnd();
    }
    // The whole tail goes to the log; the dialog adds ffmpeg's last word to the exit status.
    const std::string_view said = utils::TrimSpace(result.err);
    logging::Debug(logging::FFMPEG, "convert failed: %s stderr=%s", result.error,
                   std::string(said));
    return failureEnd(ffmpegFailureText(result.error, said));
  }
  return std::nullopt;
}

// Probes the staged file and, once it passes, renames it onto the output.
runEnd validateAndCommit(const State& s, const runPlan& plan, stagedOutput& staged,
                         const std::stop_token& stop) {
  postStatus(s, plan.run, std::string(StatusValidating));
  // The check runs under the run's own token, so a cancel (or closing the window) kills the
  // probe rather than waiting out its deadline.
  const Status probed = probeOutput(staged.ToolPath(), stop);
  if (stop.stop_requested()) {
    return cancelledEnd();
  }
  if (!probed) {
    logging::Debug(logging::FFMPEG, "convert probe failed: %s", probed.error().message);
    return {dialogRequest{.kind = dialogRequest::Kind::Error,
                          .title = "Conversion Failed",
                          .text = invalidOutputError(probed.error()).message},
            StatusFailed};
  }
  const Expected<committedOutput> saved = commitOwnOutput(staged, "convert", plan.replaceable);
  if (!saved) {
    logging::Debug(logging::FFMPEG, "convert failed: %s", saved.error().message);
    return failureEnd(saved.error().message);
  }
  std::string text = "Saved " + saved->path;
  if (saved->renamed) {
    logging::Debug(logging::FFMPEG, "output existed when the conversion ended; saved as %s",
                   saved->path);
    text += "\n\n" + plan.inputs.OutputPath +
            " existed when the conversion ended and was left as it was.";
  }
  logging::Debug(logging::FFMPEG, "convert completed: %s", saved->path);
  return {dialogRequest{.kind = dialogRequest::Kind::Info,
                        .title = "Convert",
                        .text = std::move(text),
                        .savedFile = saved->path},
          StatusDone};
}

// The run; its staged file is gone by the time it returns, so before the final report.
runEnd runConversion(const State& s, const runPlan& plan, const std::stop_token& stop) {
  postStatus(s, plan.run, std::string(StatusRunning));
  const auto start = std::chrono::steady_clock::now();

  if (stop.stop_requested()) {
    return cancelledEnd();
  }

  // Checked now rather than when the run was accepted: only the files as they are when ffmpeg
  // starts tell whether the final rename would put the conversion in one of its inputs' place.
  const std::string& outputPath = plan.inputs.OutputPath;
  if (const Status refused = refuseOverwritingInputs(outputPath, plan.inputPaths); !refused) {
    logging::Debug(logging::FFMPEG, "convert refused: %s", refused.error().message);
    return {dialogRequest{.kind = dialogRequest::Kind::Error,
                          .title = "Conversion Failed",
                          .text = refused.error().message},
            StatusFailed};
  }

  // ffmpeg writes a staged file of this run's own, renamed onto the output only once it
  // probes; every return below removes it otherwise (the guard's destructor).
  Expected<stagedOutput> staged = stagedOutput::Create(outputPath);
  if (!staged) {
    logging::Debug(logging::FFMPEG, "convert failed: %s", staged.error().message);
    return failureEnd(staged.error().message);
  }
  // A name the final rename could never make is refused now, not after the whole conversion.
  if (const Status unfit = checkRenameTarget(staged->Path(), outputPath); !unfit) {
    logging::Debug(logging::FFMPEG, "convert refused: %s", unfit.error().message);
    return failureEnd(unfit.error().message);
  }
  convertInputs inputs = plan.inputs;
  inputs.WritePath = staged->ToolPath();

  if (std::optional<runEnd> failed = runFfmpeg(s, plan, inputs, start, stop)) {
    return std::move(*failed);
  }
  return validateAndCommit(s, plan, *staged, stop);
}

}  // namespace

directConversion::directConversion(PostFunc post, DialogFunc showDialog)
    : state_(std::make_shared<directConversionState>()) {
  state_->post = std::move(post);
  state_->showDialog = std::move(showDialog);
}

directConversion::~directConversion() {
  state_->closed = true;
  std::list<runTask> tasks;
  {
    std::lock_guard lock(tasksMu_);
    tasks = std::move(tasks_);
  }
  for (runTask& task : tasks) {
    task.stop.request_stop();
  }
  // Destroying the tasks joins their threads; each ends once its ffmpeg has been killed.
}

std::vector<std::string> directConvertCommand(const convertConfig& settings,
                                              const videoSource& source) {
  std::vector<std::string> argv = {"ffmpeg"};
  for (std::string& arg : buildConvertArgs(settings, directConvertInputs(settings, source))) {
    argv.push_back(std::move(arg));
  }
  return argv;
}

bool directConversion::startConvert(const convertConfig& settings, const videoSource* source,
                                    std::optional<fileStamp> replaceable) {
  if (source == nullptr) {
    logging::Debug(logging::FFMPEG, "convert refused: no video loaded");
    if (state_->showDialog) {
      state_->showDialog(dialogRequest{
          .kind = dialogRequest::Kind::Info, .title = "Convert", .text = "Load a video first."});
    }
    return false;
  }
  if (state_->busy) {
    logging::Debug(logging::FFMPEG, "convert refused: a conversion is already running");
    return false;
  }
  if (const Status name = settings.CheckOutput(); !name) {
    logging::Debug(logging::FFMPEG, "convert refused: %s", name.error().message);
    if (state_->showDialog) {
      state_->showDialog(dialogRequest{.kind = dialogRequest::Kind::Error,
                                       .title = "Conversion Failed",
                                       .text = "convert failed: " + name.error().message});
    }
    return false;
  }

  runPlan plan;
  plan.settings = settings;
  plan.inputs = directConvertInputs(settings, *source);
  plan.inputPaths = convertInputPaths(settings, plan.inputs);
  plan.duration = source->Duration;
  plan.replaceable = replaceable;
  // Claimed from now until the run has ended, so that every question sees it, whatever the
  // screen shows meanwhile.
  outputClaims::claim claim = outputClaims::Shared().Claim(plan.inputs.OutputPath);

  state_->busy = true;
  std::stop_source stop;
  {
    std::lock_guard lock(state_->mu);
    plan.run = ++state_->runs;
    state_->currentRun = plan.run;
    state_->progress = 0;
    // In place before the task starts, so the task's clearing can never come first.
    state_->cancel = [stop]() mutable { stop.request_stop(); };
    state_->cancelOwner = plan.run;
  }
  writeStatus(*state_, StatusPreparing);

  std::lock_guard lock(tasksMu_);
  // Tasks of earlier runs that have finished are joined here (they have nothing left to do).
  tasks_.remove_if([](const runTask& task) { return task.finished->load(); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  ++state_->liveTasks;
  std::jthread thread([s = state_, plan = std::move(plan), token = stop.get_token(), finished,
                       claim = std::move(claim)]() mutable {
    runEnd end = runConversion(s, plan, token);
    claim.Release();  // renamed or given up: the name is no longer this run's
    postFinal(s, plan.run, std::move(end.dialog), end.status);
    clearCancel(*s, plan.run);
    finished->store(true);
    --s->liveTasks;
  });
  tasks_.push_back(runTask{std::move(stop), std::move(finished), std::move(thread)});
  return true;
}

void directConversion::cancelConvert() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->cancel) {
      return;
    }
    state_->status = std::string(StatusCancelling);
    cancel = state_->cancel;
  }
  cancel();
}

void directConversion::setStatus(std::string_view text) {
  writeStatus(*state_, text);
}

void directConversion::resetStatus() {
  std::lock_guard lock(state_->mu);
  // A run still going keeps its flag and its line: what shows the run (the status line,
  // Cancel, the close question) follows the run, not the video it was started from.
  if (state_->busy) {
    return;
  }
  state_->status.clear();
}

bool directConversion::convertBusy() const {
  return state_->busy;
}

std::string directConversion::convertStatus() const {
  std::lock_guard lock(state_->mu);
  return state_->status;
}

double directConversion::convertProgress() const {
  std::lock_guard lock(state_->mu);
  return state_->busy ? state_->progress : 0;
}

bool directConversion::canCancel() const {
  std::lock_guard lock(state_->mu);
  return static_cast<bool>(state_->cancel);
}

int directConversion::liveTasks() const {
  return state_->liveTasks;
}

}  // namespace reelcraft
