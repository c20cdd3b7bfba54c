#pragma once

// One queued unit of work and the names of its kinds and states.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/queue/config_value.h"

namespace reelcraft::queue {

// What kind of work a job is. The queue never looks at it; the executor dispatches on it and
// reports unknown texts by name, so it stays an open text type.
using JobType = std::string;
inline constexpr std::string_view JobTypeConvert = "convert";
inline constexpr std::string_view JobTypeMerge = "merge";
inline constexpr std::string_view JobTypeTrim = "trim";
inline constexpr std::string_view JobTypeFilter = "filter";
inline constexpr std::string_view JobTypeUpscale = "upscale";
inline constexpr std::string_view JobTypeAudio = "audio";
inline constexpr std::string_view JobTypeThumb = "thumb";

// The six states of a job, plus Empty for a record that has not been added yet (Add turns it
// into Pending).
enum class JobStatus { Empty, Pending, Running, Paused, Completed, Failed, Cancelled };

// "pending", "running", "paused", "completed", "failed", "cancelled"; "" for Empty.
std::string_view StatusText(JobStatus status);
// The inverse of StatusText; nullopt for any other text.
std::optional<JobStatus> ParseStatus(std::string_view text);

using Time = std::chrono::system_clock::time_point;

// The cancel trigger of a job's current run. Only the queue arms, fires and drops it, under
// its lock. A copy is always empty, so records handed out by List or read from JSON never
// carry a trigger and cannot cancel anything.
class CancelTrigger {
 public:
  CancelTrigger() = default;
  CancelTrigger(const CancelTrigger&) noexcept {}
  CancelTrigger& operator=(const CancelTrigger&) noexcept {
    source_ = std::stop_source(std::nostopstate);
    run_ = 0;
    return *this;
  }
  ~CancelTrigger() = default;

  // True while the queue holds a trigger for a run of this job.
  bool armed() const { return source_.stop_possible(); }

 private:
  friend class Queue;
  std::stop_source source_{std::nostopstate};
  // Number of the run in progress, 0 when none: progress reports of an ended run are ignored.
  std::uint64_t run_ = 0;
};

// The fields a job carries of its own, in the order (and with the JSON keys) of its rendering.
// Its priority is not among them: that follows the job's place in the queue (see Job).
struct JobRecord {
  std::string ID;  // "id": "job-<nanoseconds since the epoch>" unless set by the caller
  JobType Type;    // "type"
  JobStatus Status = JobStatus::Empty;  // "status"
  std::string Title;                    // "title"
  std::string Description;              // "description"
  std::string InputFile;                // "input_file"
  std::string OutputFile;               // "output_file"
  ConfigMap Config;                     // "config": read only by the executor
  double Progress = 0;                  // "progress": percentage 0..100
  std::string Error;                    // "error", left out when empty
  // What the failed tool said (the tail of its standard error): "error_detail", left out
  // when empty.
  std::string ErrorDetail;
  // What the job's last run wants the user to know besides its status, such as a completed
  // job saved under another name than its own: "note", left out when empty.
  std::string Note;
  Time CreatedAt{};                 // "created_at"; the epoch counts as unset
  std::optional<Time> StartedAt;    // "started_at", left out when absent
  std::optional<Time> CompletedAt;  // "completed_at", left out when absent
};

// One queued unit of work: its record, then "priority" and the cancel trigger.
//
// Thread contract: once added, the record belongs to the queue, and the queue's lock guards
// every field. The executor reads ID, Type, Title, Description, InputFile, OutputFile and
// Config without the lock: the queue never writes them after Add, and Config is immutable.
// Inside the queue a job's priority is its place (list length minus index, so larger runs
// first): List hands it out beside each record, and the record the executor gets carries the
// priority it had when the worker took it. A priority given to Add is not kept.
struct Job : JobRecord {
  std::int64_t Priority = 0;  // "priority": larger runs first
  CancelTrigger cancel;       // never rendered
};

}  // namespace reelcraft::queue
