/*
 * Turns a job into one line of JSON text and rebuilds a job from such text. Writing puts the
 * record field by field into an object that keeps insertion order, with nested config maps
 * rendered by recursion. Reading parses the text into a tree and takes the known keys out one at a
 * time; the first value of a wrong shape throws, and JobFromJSON turns that into its error result.
 * Times pass through FormatTime on the way out and ParseTime on the way in.
 */
#include "core/queue/job_json.h"

#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace reelcraft::queue {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;
using namespace std::chrono;

// FormatTime prints the subseconds as nine digits and ParseTime builds a Time from a nanosecond
// count, so a clock with another tick must stop the build here.
static_assert(std::is_same_v<Time::duration, nanoseconds>,
              "job times are kept and rendered in nanoseconds");

// Declared ahead because valueJSON and configJSON call each other for maps inside maps.
ordered_json configJSON(const ConfigMap& map);

ordered_json valueJSON(const ConfigValue& value) {
  switch (value.kind()) {
    case ConfigValue::Kind::Text:
      return *value.AsText();
    case ConfigValue::Kind::Bool:
      return *value.AsBool();
    case ConfigValue::Kind::Int:
      return *value.AsInt();
    case ConfigValue::Kind::Real:
      return *value.AsReal();  // a non-finite number is written as null
    case ConfigValue::Kind::Format: {
      // Works on a local copy, so the moves below leave the config value intact.
      formatOption format = *value.AsFormat();
      ordered_json object = ordered_json::object();
      object["Label"] = std::move(format.Label);
      object["Ext"] = std::move(format.Ext);
      object["VideoCodec"] = std::move(format.VideoCodec);
      return object;
    }
    case ConfigValue::Kind::Map:
      return configJSON(*value.AsMap());
  }
  return nullptr;
}

ordered_json configJSON(const ConfigMap& map) {
  ordered_json object = ordered_json::object();
  for (const auto& [key, value] : map) {
    object[key] = valueJSON(value);
  }
  return object;
}

// Carries a failed check from any depth of nested readers to JobFromJSON, which adds the message
// prefix. It does not derive from std::exception, so a reader called elsewhere needs its own
// handler for it.
struct ShapeError {
  std::string message;
};

[[noreturn]] void shapeError(std::string_view key, std::string_view want) {
  throw ShapeError{fmt::format("\"{}\" must be {}", key, want)};
}

ConfigMap readConfig(const json& object, std::string_view path);

// Recurses through readConfig for nested objects and extends the path on the way, so a bad value
// under "a", then "b", is reported as "config.a.b". An array matches no branch but the last and is
// an error, while null matches none and leaves no entry.
ConfigEntries readEntries(const json& object, std::string_view path) {
  ConfigEntries entries;
  for (const auto& [key, value] : object.items()) {
    std::string keyPath = fmt::format("{}.{}", path, key);
    if (value.is_string()) {
      entries.emplace(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      entries.emplace(key, value.get<bool>());
    } else if (value.is_number()) {
      entries.emplace(key, value.get<double>());
    } else if (value.is_object()) {
      entries.emplace(key, readConfig(value, keyPath));
    } else if (!value.is_null()) {
      shapeError(keyPath, "a text, boolean, number or object");
    }
  }
  return entries;
}

ConfigMap readConfig(const json& object, std::string_view path) {
  return ConfigMap(readEntries(object, path));
}

// Only a missing key gives the fallback; an explicit null is an error here, unlike in readTime.
std::string readText(const json& object, std::string_view key, std::string fallback = {}) {
  auto it = object.find(key);
  if (it == object.end()) {
    return fallback;
  }
  if (!it->is_string()) {
    shapeError(key, "a text");
  }
  return it->get<std::string>();
}

std::optional<Time> readTime(const json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    return std::nullopt;
  }
  if (!it->is_string()) {
    shapeError(key, "an RFC 3339 time");
  }
  std::optional<Time> time = ParseTime(it->get_ref<const std::string&>());
  if (!time) {
    shapeError(key, "an RFC 3339 time");
  }
  return time;
}

// Reads exactly `width` decimal digits at `pos`.
bool digits(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  // Checked before any character is read, so callers may pass a position at or past the end of the
  // text.
  if (pos + width > text.size()) {
    return false;
  }
  // On failure this may be left holding the digits read so far; callers must use it only after a
  // true result.
  out = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string FormatTime(Time time) {
  // Rounds down rather than toward zero, so the time of day is never negative before 1970: one
  // nanosecond before the epoch gives 1969-12-31T23:59:59.999999999Z.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{time - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

std::optional<Time> ParseTime(std::string_view text) {
  int y, mo, d, h, mi, s;
  // The order matters: the first digits call checks its own bounds, and the size test then covers
  // the fixed positions indexed after it.
  if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) ||
      text[7] != '-' || !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') ||
      !digits(text, 11, 2, h) || text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' ||
      !digits(text, 17, 2, s)) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  // Rejects dates the calendar lacks, such as February 30, and also a leap second written as 60.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) {
    return std::nullopt;
  }

  std::size_t pos = 19;
  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int scale = 0;
    const std::size_t start = pos;
    // Digits after the ninth are still stepped over, so that pos ends at the offset.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      if (scale < 9) {
        fraction = fraction * 10 + (text[pos] - '0');
        ++scale;
      }
    }
    if (pos == start) {
      return std::nullopt;
    }
    // Scales a short fraction up to nanoseconds: ".25" gives 25 with scale 2, then 250000000.
    for (; scale < 9; ++scale) {
      fraction *= 10;
    }
  }

  std::int64_t offsetMinutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh, om;
    if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // Local time is ahead of UTC for "+", so the offset is subtracted below: 09:30 at "+02:00" has
    // 120 minutes and becomes 07:30 UTC.
    offsetMinutes = (text[pos] == '-' ? -1 : 1) * (std::int64_t{oh} * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) {
    return std::nullopt;
  }

  const std::int64_t secondsSinceEpoch = sys_days(date).time_since_epoch().count() * 86400 +
                                         std::int64_t{h} * 3600 + std::int64_t{mi} * 60 + s -
                                         offsetMinutes * 60;
  // Time counts nanoseconds in 64 bits.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  // The limit is one second short of the 64-bit range, which leaves room for the multiplication
  // and for a fraction of up to 999999999 below.
  if (secondsSinceEpoch > limit || secondsSinceEpoch < -limit) {
    return std::nullopt;
  }
  return Time(nanoseconds(secondsSinceEpoch * 1'000'000'000 + fraction));
}

// The order of the assignments is the order of the keys in the text. An unset creation time is
// written as the epoch, which reads back as unset.
std::string JobToJSON(const Job& job) {
  ordered_json object = ordered_json::object();
  object["id"] = job.ID;
  object["type"] = job.Type;
  object["status"] = StatusText(job.Status);
  object["title"] = job.Title;
  object["description"] = job.Description;
  object["input_file"] = job.InputFile;
  object["output_file"] = job.OutputFile;
  object["config"] = configJSON(job.Config);
  object["progress"] = job.Progress;
  if (!job.Error.empty()) {
    object["error"] = job.Error;
  }
  if (!job.ErrorDetail.empty()) {
    object["error_detail"] = job.ErrorDetail;
  }
  if (!job.Note.empty()) {
    object["note"] = job.Note;
  }
  object["created_at"] = FormatTime(job.CreatedAt);
  if (job.StartedAt) {
    object["started_at"] = FormatTime(*job.StartedAt);
  }
  if (job.CompletedAt) {
    object["completed_at"] = FormatTime(*job.CompletedAt);
  }
  object["priority"] = job.Priority;
  // Without the replace handler, dump would throw on text that is not valid UTF-8.
  return object.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Expected<Job> JobFromJSON(std::string_view text) {
  json object;
  try {
    object = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's message starts with its own tag ("[json.exception.parse_error.101] ").
    std::string_view message = e.what();
    // Finding the end of the tag also proves that the message is not empty, which front()
    // requires.
    if (auto end = message.find("] "); end != std::string_view::npos && message.front() == '[') {
      message.remove_prefix(end + 2);
    }
    return Error{fmt::format("invalid job JSON: {}", message)};
  }
  if (!object.is_object()) {
    return Error{"invalid job JSON: not an object"};
  }

  // Keys are checked in the order of these reads, not their order in the text, and that decides
  // which error is reported. A throw discards the partly filled job.
  try {
    Job job;
    job.ID = readText(object, "id");
    job.Type = readText(object, "type");
    const std::string status = readText(object, "status");
    std::optional<JobStatus> parsed = ParseStatus(status);
    if (!parsed) {
      shapeError("status", "a job status");
    }
    job.Status = *parsed;
    job.Title = readText(object, "title");
    job.Description = readText(object, "description");
    job.InputFile = readText(object, "input_file");
    job.OutputFile = readText(object, "output_file");
    if (auto it = object.find("config"); it != object.end() && !it->is_null()) {
      if (!it->is_object()) {
        shapeError("config", "an object");
      }
      job.Config = readConfig(*it, "config");
    }
    if (auto it = object.find("progress"); it != object.end()) {
      if (!it->is_number()) {
        shapeError("progress", "a number");
      }
      job.Progress = it->get<double>();
    }
    job.Error = readText(object, "error");
    job.ErrorDetail = readText(object, "error_detail");
    job.Note = readText(object, "note");
    job.CreatedAt = readTime(object, "created_at").value_or(Time{});
    job.StartedAt = readTime(object, "started_at");
    job.CompletedAt = readTime(object, "completed_at");
    if (auto it = object.find("priority"); it != object.end()) {
      // Fractions fail the first test, even 1.0. The parser keeps non-negative integers as
      // unsigned, so 9223372036854775808 would pass as an integer and turn negative in the
      // conversion without the second test.
      if (!it->is_number_integer() ||
          (it->is_number_unsigned() &&
           it->get<std::uint64_t>() >
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        shapeError("priority", "an integer");
      }
      job.Priority = it->get<std::int64_t>();
    }
    return job;
  } catch (const ShapeError& e) {
    return Error{"invalid job JSON: " + e.message};
  }
}

}  // namespace reelcraft::queue
