#pragma once

// How a run treats the file it makes. ffmpeg never writes the output itself: it writes a
// staged file, a hidden name of the run's own in the output's folder (stagedOutput), and only
// a run that succeeded and whose staged file probes renames it onto the output in one step.
// A cancel, a failure or a shutdown removes the staged file, so whatever was at the output
// path stays as it was. Before the run: an output that is one of the run's own inputs
// (reached through any name: a symbolic link, a hard link, another spelling of the path) is
// refused, since the rename would put the conversion in the input's place (and a link is
// the user's name for the input). ffmpeg can exit 0 and still leave an unplayable file (a
// full disk while it writes the trailer), hence the probe.
//
// The functions are stateless and safe from any thread; the file-system checks are made
// when called, so call them just before starting ffmpeg. A stagedOutput belongs to the one
// run that made it (it is moved, never shared).

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/queue/queue.h"

namespace reelcraft {

// The first of `candidates` that is the same file as `path`, compared by device and inode
// with links followed. A path that cannot be looked up (it does not exist yet, for one)
// matches nothing: there is nothing there to lose.
std::optional<std::string> sameFileAs(const std::string& path,
                                      const std::vector<std::string>& candidates);

// Fails with "output would overwrite the input: <outputPath>" when the output is one of
// `inputs` (the source, the cover picture: every file ffmpeg is given with "-i").
Status refuseOverwritingInputs(const std::string& outputPath,
                               const std::vector<std::string>& inputs);

// Probes a finished conversion's output. Fails with the probe's own error, which the runs log;
// invalidOutputError turns it into the error they report. A stop request kills the probe
// ("cancelled"). An output's cover picture is not extracted.
Status probeOutput(const std::string& outputPath, const std::stop_token& stop = {});

// "conversion output is invalid: <probe error>".
Error invalidOutputError(const Error& probeError);

// What tells one output from another: the device and inode of the file when it exists (links
// followed, so a file reached through a linked folder or a hard link is itself), else those
// of its folder and its name, else its cleaned path text.
std::string fileIdentity(std::string_view path);

// A job that will still read its inputs and write its output: pending, paused or running.
bool jobStillToRun(const queue::JobRef& job);

// The outputs of the jobs still to run.
std::vector<std::string> outputsOfJobsStillToRun(const std::vector<queue::JobRef>& jobs);

// Why making `outputPath` would replace something, the first that holds of: a conversion or
// snippet under way has claimed it (outputClaims, whatever the screen shows); it is the output
// (by fileIdentity) of one of `jobs` that is pending, paused or running, which will write it;
// an entry of any kind is there already (a dangling link included).
enum class outputClaim { None, Exists, QueuedJob, RunningWork };
outputClaim claimOnOutput(const std::string& outputPath, const std::vector<queue::JobRef>& jobs);

// The file ffmpeg writes for one run: "<folder>/.<output name without ext>.part-<pid>-<n><ext>"
// (paths::StagedName), hidden, beside the output, ending in the output's extension (ffmpeg picks
// the container from it). Create makes it empty with O_CREAT|O_EXCL, so a name in use (anyone's
// file) is never taken and ffmpeg, told "-y", only ever truncates a file this run made. Destroying
// it uncommitted removes the file; that covers every way out of a run (cancel, failure, probe
// failure, a start that failed, the application's shutdown joining the run).
//
// The output's folder is held open from Create to the end, and the file is made, renamed and
// removed relative to that descriptor, while ffmpeg and ffprobe reach it through ToolPath: a
// folder renamed or moved while the run lasts is followed, so the run completes into it (and
// OutputPath then says where) or removes its file there. Create also removes what ended runs
// left in the folder (removeLeftoverStagedFiles).
class stagedOutput {
 public:
  // Fails with "cannot write in <folder>: <system's reason>".
  static Expected<stagedOutput> Create(const std::string& outputPath);

  stagedOutput() = default;
  stagedOutput(stagedOutput&& other) noexcept;
  stagedOutput& operator=(stagedOutput&& other) noexcept;
  stagedOutput(const stagedOutput&) = delete;
  stagedOutput& operator=(const stagedOutput&) = delete;
  ~stagedOutput();

  // The staged file in the output's folder as named when the run began, for messages; empty
  // once committed or discarded.
  const std::string& Path() const { return path_; }
  // Where ffmpeg writes and ffprobe reads: the staged file through this process's descriptor
  // of the folder ("/proc/<pid>/fd/<n>/<name>"), which names it wherever the folder has gone for
  // as long as the run lasts; Path() where /proc cannot serve so. Empty like Path().
  const std::string& ToolPath() const { return toolPath_; }
  // The output; once committed, the file the staged file became, in the folder where it is now.
  const std::string& OutputPath() const { return output_; }

  // Renames the staged file onto the output with rename(2), replacing what is there (the
  // user said so, or nothing was), and logs "<what>: renamed <staged> to <output>" under
  // [FFMPEG]. Fails with "cannot rename <staged> to <output>: <reason>" and then removes it.
  Status Commit(std::string_view what);

  // For names that must never replace anything: renames the staged file onto the first of
  // name(1), name(2), … that is free when the rename happens (no other file is replaced, not
  // even one made meanwhile), logs as Commit and returns that name. The names are of files in
  // the output's folder: only their last element is used, in the folder as it is now.
  Expected<std::string> CommitToFreeName(std::string_view what,
                                         const std::function<std::string(int)>& name);

  // Removes the staged file now; nothing when it is gone already.
  void Discard();

 private:
  stagedOutput(int folder, std::string folderPath, std::string name, std::string output);

  // Where the held folder is now when it has moved away from the name it had (renamed, or
  // moved elsewhere); nullopt while that name still reaches it, or when the system cannot say.
  std::optional<std::string> movedFolder() const;
  // `path`, a file in the output's folder, in the folder `moved` names when it has moved.
  static std::string inFolderNow(const std::string& path, const std::optional<std::string>& moved);
  // Forgets the staged file and lets the folder go.
  void release();

  int folder_ = -1;         // the output's folder, open for the run (O_PATH)
  std::string folderPath_;  // that folder as the output path named it
  std::string name_;        // the staged file's name in it
  std::string path_;
  std::string toolPath_;
  std::string output_;
};

}  // namespace reelcraft
