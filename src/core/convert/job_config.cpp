#include "core/convert/job_config.h"

#include <optional>
#include <utility>

namespace reelcraft {

namespace {

using queue::ConfigEntries;
using queue::ConfigMap;

ConfigEntries convertEntries(const convertConfig& s, const videoSource& source,
                             const std::string& outputPath) {
  return ConfigEntries{
      {"inputPath", source.Path},
      {"outputPath", outputPath},
      {"outputBase", s.OutputBase},
      {"selectedFormat", s.SelectedFormat},
      {"quality", s.Quality},
      {"mode", s.Mode},
      {"videoCodec", s.VideoCodec},
      {"encoderPreset", s.EncoderPreset},
      {"crf", s.CRF},
      {"bitrateMode", s.BitrateMode},
      {"videoBitrate", s.VideoBitrate},
      {"targetResolution", s.TargetResolution},
      {"frameRate", s.FrameRate},
      {"pixelFormat", s.PixelFormat},
      {"hardwareAccel", s.HardwareAccel},
      {"twoPass", s.TwoPass},
      {"audioCodec", s.AudioCodec},
      {"audioBitrate", s.AudioBitrate},
      {"audioChannels", s.AudioChannels},
      {"inverseTelecine", s.InverseTelecine},
      {"coverArtPath", s.CoverArtPath},
      {"aspectHandling", s.AspectHandling},
      {"outputAspect", s.OutputAspect},
      {"sourceWidth", source.Width},
      {"sourceHeight", source.Height},
      {"sourceDuration", source.Duration},
  };
}

// The format the job converts to, and whether it is a real record (only a record can turn
// the DVD rules on; a decoded map contributes just its extension).
std::pair<formatOption, bool> storedFormat(const ConfigMap& config) {
  if (std::optional<formatOption> record = config.Format("selectedFormat")) {
    return {std::move(*record), true};
  }
  if (std::optional<ConfigMap> decoded = config.Map("selectedFormat")) {
    if (std::optional<std::string> ext = decoded->Text("Ext")) {
      return {formatOption{.Label = {}, .Ext = std::move(*ext), .VideoCodec = {}}, false};
    }
  }
  return {formatOptions().front(), false};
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

  auto text = [&config](std::string_view key) { return config.Text(key).value_or(""); };
  queuedConversion job;
  convertConfig& s = job.settings;
  s.CoverArtPath = text("coverArtPath");
  s.HardwareAccel = text("hardwareAccel");
  s.InverseTelecine = config.Bool("inverseTelecine").value_or(false);
  s.TargetResolution = text("targetResolution");
  s.OutputAspect = text("outputAspect");
  s.AspectHandling = text("aspectHandling");
  s.FrameRate = text("frameRate");
  s.VideoCodec = text("videoCodec");
  s.BitrateMode = text("bitrateMode");
  s.VideoBitrate = text("videoBitrate");
  s.CRF = text("crf");
  s.Quality = text("quality");
  s.EncoderPreset = text("encoderPreset");
  s.PixelFormat = text("pixelFormat");
  s.AudioCodec = text("audioCodec");
  s.AudioBitrate = text("audioBitrate");
  s.AudioChannels = text("audioChannels");
  auto [format, isRecord] = storedFormat(config);
  const bool dvd = isRecord && isDVDFormat(format);
  s.SelectedFormat = std::move(format);

  job.inputs = convertInputs{
      .SourcePath = std::move(*input),
      .SourceWidth = config.Int("sourceWidth").value_or(0),
      .SourceHeight = config.Int("sourceHeight").value_or(0),
      .OutputPath = std::move(*output),
      .DVDRules = dvd,
      .Origin = convertOrigin::Queued,
  };
  const double duration = config.Real("sourceDuration").value_or(0);
  job.duration = duration > 0 ? duration : 0;
  return job;
}

}  // namespace reelcraft
