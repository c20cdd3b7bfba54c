#pragma once

// A job as a JSON object and back.
//
// The object carries the keys "id", "type", "status", "title", "description", "input_file",
// "output_file", "config", "progress", "error" (left out when empty), "created_at",
// "started_at" and "completed_at" (left out when absent) and "priority", in that order.
// Times are RFC 3339 in UTC with nine fractional digits. Config values keep their JSON
// shapes: texts, booleans and numbers as such, a format record as an object with "Label",
// "Ext" and "VideoCodec", a map as an object. Reading gives the decoded shapes: every number
// becomes a Real and every object (the format record too) a Map; a null config value is left
// out. Texts that are not valid UTF-8 are written with U+FFFD in place of the bad bytes.
//
// Pure functions; safe from any thread.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/queue/job.h"

namespace reelcraft::queue {

std::string JobToJSON(const Job& job);

// Fails with "invalid job JSON: …" naming the first key of the wrong shape. Unknown keys are
// ignored, missing keys keep the defaults of a new Job.
Expected<Job> JobFromJSON(std::string_view text);

// "2024-05-01T09:30:00.123456789Z".
std::string FormatTime(Time time);
// RFC 3339: a "T" or "t" between date and time, optional fraction of any length (digits
// beyond nanoseconds are dropped), "Z", "z" or a "+hh:mm"/"-hh:mm" offset. nullopt for
// anything else and for times outside what Time can hold (about the years 1678 to 2261).
std::optional<Time> ParseTime(std::string_view text);

}  // namespace reelcraft::queue
