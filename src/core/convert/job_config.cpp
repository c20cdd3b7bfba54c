#include "core/convert/job_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace reelcraft {

namespace {

using queue::ConfigEntries;
using queue::ConfigMap;
using queue::ConfigValue;

// One entry of the map: its key and the value of a queued conversion it holds. The one table
// below both writes the map and reads it back, so neither side can leave an entry out.
template <typename T>
using fieldOf = T& (*)(queuedConversion&);

struct jobField {
  std::string_view key;
  std::variant<fieldOf<std::string>, fieldOf<bool>, fieldOf<std::int64_t>, fieldOf<double>,
               fieldOf<formatOption>, fieldOf<convertMode>>
      field;
};

// The settings' fields, then the source's, in the order the record lists them.
const std::array<jobField, 26> kJobFields = {{
    {"inputPath", +[](queuedConversion& q) -> std::string& { return q.inputs.SourcePath; }},
    {"outputPath", +[](queuedConversion& q) -> std::string& { return q.inputs.OutputPath; }},
    {"outputBase", +[](queuedConversion& q) -> std::string& { return q.settings.OutputBase; }},
    {"selectedFormat",
     +[](queuedConversion& q) -> formatOption& { return q.settings.SelectedFormat; }},
    {"quality", +[](queuedConversion& q) -> std::string& { return q.settings.Quality; }},
    {"mode", +[](queuedConversion& q) -> convertMode& { return q.settings.Mode; }},
    {"videoCodec", +[](queuedConversion& q) -> std::string& { return q.settings.VideoCodec; }},
    {"encoderPreset",
     +[](queuedConversion& q) -> std::string& { return q.settings.EncoderPreset; }},
    {"crf", +[](queuedConversion& q) -> std::string& { return q.settings.CRF; }},
    {"bitrateMode", +[](queuedConversion& q) -> std::string& { return q.settings.BitrateMode; }},
    {"videoBitrate", +[](queuedConversion& q) -> std::string& { return q.settings.VideoBitrate; }},
    {"targetResolution",
     +[](queuedConversion& q) -> std::string& { return q.settings.TargetResolution; }},
    {"frameRate", +[](queuedConversion& q) -> std::string& { return q.settings.FrameRate; }},
    {"pixelFormat", +[](queuedConversion& q) -> std::string& { return q.settings.PixelFormat; }},
    {"hardwareAccel",
     +[](queuedConversion& q) -> std::string& { return q.settings.HardwareAccel; }},
    {"twoPass", +[](queuedConversion& q) -> bool& { return q.settings.TwoPass; }},
    {"audioCodec", +[](queuedConversion& q) -> std::string& { return q.settings.AudioCodec; }},
    {"audioBitrate", +[](queuedConversion& q) -> std::string& { return q.settings.AudioBitrate; }},
    {"audioChannels",
     +[](queuedConversion& q) -> std::string& { return q.settings.AudioChannels; }},
    {"inverseTelecine", +[](queuedConversion& q) -> bool& { return q.settings.InverseTelecine; }},
    {"coverArtPath", +[](queuedConversion& q) -> std::string& { return q.settings.CoverArtPath; }},
    {"aspectHandling",
     +[](queuedConversion& q) -> std::string& { return q.settings.AspectHandling; }},
    {"outputAspect", +[](queuedConversion& q) -> std::string& { return q.settings.OutputAspect; }},
    {"sourceWidth", +[](queuedConversion& q) -> std::int64_t& { return q.inputs.SourceWidth; }},
    {"sourceHeight", +[](queuedConversion& q) -> std::int64_t& { return q.inputs.SourceHeight; }},
    {"sourceDuration", +[](queuedConversion& q) -> double& { return q.duration; }},
}};

// What a field holds in the map: each value under its own kind; the mode as its name.
ConfigValue stored(const auto& value) {
  return ConfigValue(value);
}
ConfigValue stored(convertMode mode) {
  return ConfigValue(modeName(mode));
}

// The format the job converts to: a stored record, or the fields of a decoded key/value map
// (a job read back from JSON) that holds the extension as text, or else the first format.
formatOption storedFormat(const ConfigMap& config) {
  if (std::optional<formatOption> record = config.Format("selectedFormat")) {
    return std::move(*record);
  }
  if (std::optional<ConfigMap> decoded = config.Map("selectedFormat")) {
    if (std::optional<std::string> ext = decoded->Text("Ext")) {
      return formatOption{.Label = decoded->Text("Label").value_or(""),
                          .Ext = std::move(*ext),
                          .VideoCodec = decoded->Text("VideoCodec").value_or("")};
    }
  }
  return formatOptions().front();
}

// Reads one field: an entry of exactly the expected kind, else the fallback (empty, false, 0).
void read(const ConfigMap& config, std::string_view key, std::string& out) {
  out = config.Text(key).value_or("");
}
void read(const ConfigMap& config, std::string_view key, bool& out) {
  out = config.Bool(key).value_or(false);
}
void read(const ConfigMap& config, std::string_view key, std::int64_t& out) {
  out = config.Int(key).value_or(0);
}
void read(const ConfigMap& config, std::string_view key, double& out) {
  out = config.Real(key).value_or(0);
}
void read(const ConfigMap& config, std::string_view /*key*/, formatOption& out) {
  out = storedFormat(config);
}
void read(const ConfigMap& config, std::string_view key, convertMode& out) {
  out = modeNamed(config.Text(key).value_or(""));
}

ConfigEntries convertEntries(const convertConfig& s, const videoSource& source,
                             const std::string& outputPath) {
  queuedConversion job;
  job.settings = s;
  job.inputs.SourcePath = source.Path;
  job.inputs.OutputPath = outputPath;
  job.inputs.SourceWidth = source.Width;
  job.inputs.SourceHeight = source.Height;
  job.duration = source.Duration;
  ConfigEntries entries;
  for (const jobField& f : kJobFields) {
    std::visit([&](auto field) { entries.emplace(f.key, stored(field(job))); }, f.field);
  }
  return entries;
}

Expected<std::string> requiredPath(const ConfigMap& config, std::string_view key) {
  std::optional<std::string> path = config.Text(key);
  if (!path || path->empty()) {
    return Error{"convert job is missing " + std::string(key)};
  }
  return std::move(*path);
}

}  // namespace

ConfigMap convertJobConfig(const convertConfig& settings, const videoSource& source,
                           const std::string& outputPath) {
  return ConfigMap(convertEntries(settings, source, outputPath));
}

ConfigMap batchJobConfig(const convertConfig& settings, const videoSource& source,
                         const std::string& outputPath, const std::string& outputBase) {
  ConfigEntries entries = convertEntries(settings, source, outputPath);
  entries["outputBase"] = outputBase;
  entries["coverArtPath"] = std::string();
  return ConfigMap(std::move(entries));
}

Expected<queuedConversion> readConvertJobConfig(const ConfigMap& config) {
  Expected<std::string> input = requiredPath(config, "inputPath");
  if (!input) {
    return input.error();
  }
  Expected<std::string> output = requiredPath(config, "outputPath");
  if (!output) {
    return output.error();
  }

  queuedConversion job;
  for (const jobField& f : kJobFields) {
    std::visit([&](auto field) { read(config, f.key, field(job)); }, f.field);
  }
  job.inputs.SourcePath = std::move(*input);
  job.inputs.OutputPath = std::move(*output);
  // Only a stored record turns the DVD rules on; a decoded map gives only its fields.
  job.inputs.DVDRules =
      config.Format("selectedFormat").has_value() && isDVDFormat(job.settings.SelectedFormat);
  job.inputs.Origin = convertOrigin::Queued;
  job.duration = job.duration > 0 ? job.duration : 0;
  return job;
}

}  // namespace reelcraft
