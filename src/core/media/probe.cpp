#include "core/media/probe.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include "core/logging.h"
#include "core/media/temp_paths.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {

namespace {

using nlohmann::json;

// A used key holding something the decoder cannot take; the text names the key.
class decodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void typeMismatch(const std::string& where, const char* want, const json& value) {
  throw decodeError(where + ": type must be " + want + ", but is " + value.type_name());
}

// The value under `key`, or nullptr when the key is missing or null.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const json& object, const char* key, const std::string& where) {
  const json* value = member(object, key);
  if (value == nullptr) {
    return {};
  }
  if (!value->is_string()) {
    typeMismatch(where + key, "string", *value);
  }
  return value->get<std::string>();
}

// A JSON number as a 64-bit integer. A fractional or out-of-range number cannot be stored
// in an integer field and fails like a wrong type would.
std::int64_t integer(const json& object, const char* key, const std::string& where) {
  const json* value = member(object, key);
  if (value == nullptr) {
    return 0;
  }
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  } else if (value->is_number_float()) {
    const auto d = value->get<double>();
    if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
  } else {
    typeMismatch(where + key, "number", *value);
  }
  throw decodeError(where + key + ": number " + value->dump() + " is not a 64-bit integer");
}

// The object under `key`, or nullptr when it is missing or null.
const json* object(const json& parent, const char* key, const std::string& where) {
  const json* value = member(parent, key);
  if (value != nullptr && !value->is_object()) {
    typeMismatch(where + key, "object", *value);
  }
  return value;
}

std::optional<std::int64_t> parseInt(const std::string& text) {
  const Expected<std::int64_t> value = utils::ParseInt(text);
  return value ? std::optional(*value) : std::nullopt;
}

// Durations must be finite to be of any use ("nan" and "inf" parse as floats).
std::optional<double> parseSeconds(const std::string& text) {
  const Expected<double> value = utils::ParseFloat(text);
  return value && std::isfinite(*value) ? std::optional(*value) : std::nullopt;
}

void decodeFormat(const json& format, videoSource& source) {
  const std::string where = "format.";
  text(format, "filename", where);  // read and type-checked, not used
  source.Format = utils::FirstNonEmpty(
      {text(format, "format_long_name", where), text(format, "format_name", where)});
  if (const auto bitrate = parseInt(text(format, "bit_rate", where))) {
    source.Bitrate = *bitrate;
  }
  const std::string duration = text(format, "duration", where);
  if (!duration.empty()) {
    if (const auto seconds = parseSeconds(duration)) {
      source.Duration = *seconds;
    }
  }
}

// Every used key of one stream, read (and type-checked) whatever kind of stream it is.
struct streamKeys {
  std::int64_t index = 0;
  std::string codecType;
  std::string codecName;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string duration;
  std::string bitRate;
  std::string pixFmt;
  std::string sampleRate;
  std::int64_t channels = 0;
  std::string avgFrameRate;
  std::string fieldOrder;
  std::int64_t attachedPic = 0;
};

streamKeys readStream(const json& stream, std::size_t position) {
  const std::string where = fmt::format("streams[{}].", position);
  if (!stream.is_object()) {
    typeMismatch(fmt::format("streams[{}]", position), "object", stream);
  }
  streamKeys s;
  s.index = integer(stream, "index", where);
  s.codecType = text(stream, "codec_type", where);
  s.codecName = text(stream, "codec_name", where);
  s.width = integer(stream, "width", where);
  s.height = integer(stream, "height", where);
  s.duration = text(stream, "duration", where);
  s.bitRate = text(stream, "bit_rate", where);
  s.pixFmt = text(stream, "pix_fmt", where);
  s.sampleRate = text(stream, "sample_rate", where);
  s.channels = integer(stream, "channels", where);
  s.avgFrameRate = text(stream, "avg_frame_rate", where);
  s.fieldOrder = text(stream, "field_order", where);
  if (const json* disposition = object(stream, "disposition", where)) {
    s.attachedPic = integer(*disposition, "attached_pic", where + "disposition.");
  }
  return s;
}

void takeMainVideo(const streamKeys& s, videoSource& source) {
  source.VideoCodec = s.codecName;
  source.FieldOrder = s.fieldOrder;
  if (s.width > 0) {
    source.Width = s.width;
  }
  if (s.height > 0) {
    source.Height = s.height;
  }
  if (const auto seconds = parseSeconds(s.duration); seconds && *seconds > 0) {
    source.Duration = *seconds;  // the stream's own length beats the container's
  }
  if (const double rate = utils::ParseFraction(s.avgFrameRate); rate > 0 && std::isfinite(rate)) {
    source.FrameRate = rate;
  }
  if (!s.pixFmt.empty()) {
    source.PixelFormat = s.pixFmt;
  }
}

void decodeStreams(const json& streams, probeDocument& doc) {
  videoSource& source = doc.source;
  bool haveMainVideo = false;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].is_null()) {
      continue;  // an empty stream: no codec type, skipped
    }
    const streamKeys s = readStream(streams[i], i);
    if (s.codecType == "audio") {
      if (source.AudioCodec.empty()) {
        source.AudioCodec = s.codecName;
        if (const auto rate = parseInt(s.sampleRate)) {
          source.AudioRate = *rate;
        }
        if (s.channels > 0) {
          source.Channels = s.channels;
        }
      }
    } else if (s.codecType == "video") {
      if (s.attachedPic == 1) {
        doc.coverStreams.push_back(s.index);
        continue;
      }
      if (!haveMainVideo) {
        takeMainVideo(s, source);
        haveMainVideo = true;
      }
      // The container may not report a bit rate; any real video stream can stand in.
      if (source.Bitrate == 0) {
        if (const auto bitrate = parseInt(s.bitRate)) {
          source.Bitrate = *bitrate;
        }
      }
    }
  }
}

// Extracts the cover picture into the temporary directory; the path, or empty on failure.
std::string extractCover(const std::string& path, std::int64_t stream, process::Deadline deadline,
                         const std::stop_token& stop) {
  std::string out = TempFilePath(fmt::sprintf("reelcraft-embedded-cover-%d.png", UnixNanos()));
  process::Command command;
  command.argv = {
      "ffmpeg", "-i", process::PathArg(path), "-map", fmt::sprintf("0:%d", stream), "-frames:v",
      "1",      "-y", process::PathArg(out)};
  command.output = process::Output::Discard;
  command.errorOutput = process::ErrorOutput::Discard;
  const process::Result run = process::Run(command, stop, deadline);
  if (!run.ok()) {
    logging::Debug(logging::FFMPEG, "failed to extract embedded cover art: %s",
                   run.cancelled ? std::string("cancelled") : run.error);
    // A run killed at the deadline can leave a partial picture behind; nothing refers to it.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return {};
  }
  RecordTemporaryFile(out);
  logging::Debug(logging::FFMPEG, "extracted embedded cover art to %s", out);
  return out;
}

}  // namespace

Expected<probeDocument> decodeProbeOutput(std::string_view text, const std::string& path) {
  probeDocument doc;
  try {
    const json root = json::parse(text);
    if (!root.is_null() && !root.is_object()) {
      typeMismatch("ffprobe output", "object", root);
    }
    const json* format = root.is_null() ? nullptr : object(root, "format", "");
    static const json kNoFormat = json::object();
    decodeFormat(format != nullptr ? *format : kNoFormat, doc.source);
    if (const json* streams = root.is_null() ? nullptr : member(root, "streams")) {
      if (!streams->is_array()) {
        typeMismatch("streams", "array", *streams);
      }
      decodeStreams(*streams, doc);
    }
  } catch (const json::exception& e) {
    return Error{e.what()};
  } catch (const decodeError& e) {
    return Error{e.what()};
  }
  doc.source.Path = path;
  doc.source.DisplayName = paths::Base(path);
  return doc;
}

namespace {

// How much of what ffprobe says about a file that it cannot read is kept: its last line is
// what counts.
constexpr std::size_t kReasonTailBytes = 4096;

// The probe runs quiet, so that its output is the document alone, and a file that it cannot
// read ends it with an exit status that says nothing. ffprobe is asked once more, for errors
// only and within what is left of the deadline, and its last line ("<path>: Invalid data
// found when processing input") goes after the status, as for a failed ffmpeg run, without
// the path it starts with.
std::string failureReason(const std::string& error, const std::string& path,
                          const std::stop_token& stop, process::Deadline deadline) {
  process::Command command;
  command.argv = {"ffprobe", "-v", "error", process::PathArg(path)};
  command.output = process::Output::Discard;
  command.errorOutput = process::ErrorOutput::Capture;
  command.errorTailBytes = kReasonTailBytes;
  const process::Result asked = process::Run(command, stop, deadline);
  if (asked.cancelled || asked.timedOut) {
    return error;
  }
  // ffprobe names the file first; the caller names it already, and a conversion's output is
  // checked under a hidden temporary name that would only puzzle.
  std::string_view last = utils::LastNonEmptyLine(asked.err);
  const std::string named = command.argv.back() + ": ";
  if (last.starts_with(named)) {
    last.remove_prefix(named.size());
  }
  return utils::FailureWithLastLine(error, last);
}

Expected<probeDocument> runProbe(const std::string& path, const std::stop_token& stop,
                                 process::Deadline deadline) {
  if (stop.stop_requested()) {
    return Error{"cancelled"};
  }
  const process::Result run =
      process::Output({"ffprobe", "-v", "quiet", "-print_format", "json", "-show_format",
                       "-show_streams", process::PathArg(path)},
                      stop, deadline);
  if (run.cancelled) {
    return Error{"cancelled"};
  }
  if (!run.ok()) {
    return Error{run.exitCode > 0 ? failureReason(run.error, path, stop, deadline) : run.error};
  }
  return decodeProbeOutput(run.out, path);
}

}  // namespace

Expected<videoSource> probeVideo(const std::string& path, std::chrono::milliseconds timeout,
                                 const std::stop_token& stop, coverExtraction cover) {
  // One deadline for both runs: a probe never takes longer than `timeout` in all.
  const process::Deadline deadline = process::DeadlineIn(timeout);
  Expected<probeDocument> doc = runProbe(path, stop, deadline);
  if (!doc) {
    return doc.error();
  }
  for (const std::int64_t stream : doc->coverStreams) {
    logging::Debug(logging::FFMPEG, "found embedded cover art at stream %d", stream);
  }
  videoSource source = std::move(doc->source);
  if (const auto stream = doc->coverStream(); stream && cover == coverExtraction::Extract) {
    source.EmbeddedCoverArt = extractCover(path, *stream, deadline, stop);
    if (stop.stop_requested()) {
      return Error{"cancelled"};
    }
  }
  return source;
}

}  // namespace reelcraft
