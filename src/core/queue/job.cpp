/*
 * Keeps one table pairing each job status with its text and searches it in either direction, so
 * StatusText and ParseStatus cannot disagree.
 */
#include "core/queue/job.h"

#include <array>
#include <utility>

namespace reelcraft::queue {

namespace {

constexpr std::array<std::pair<JobStatus, std::string_view>, 7> statusTexts{{
    {JobStatus::Empty, ""},
    {JobStatus::Pending, "pending"},
    {JobStatus::Running, "running"},
    {JobStatus::Paused, "paused"},
    {JobStatus::Completed, "completed"},
    {JobStatus::Failed, "failed"},
    {JobStatus::Cancelled, "cancelled"},
}};

}  // namespace

std::string_view StatusText(JobStatus status) {
  for (const auto& [value, text] : statusTexts) {
    if (value == status) {
      return text;
    }
  }
  return "";
}

// The empty text matches the table's first row and gives Empty, not nullopt; JobFromJSON relies on
// this when the status key is missing.
std::optional<JobStatus> ParseStatus(std::string_view text) {
  for (const auto& [value, known] : statusTexts) {
    if (known == text) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace reelcraft::queue
