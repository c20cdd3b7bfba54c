#include "core/convert/convert_args.h"

#include <initializer_list>

#include "core/convert/ratio_filters.h"
#include "core/logging.h"
#include "core/numbers.h"
#include "core/process.h"

namespace reelcraft {

convertInputs directConvertInputs(const convertConfig& settings, const videoSource& source) {
  return convertInputs{
      .SourcePath = source.Path,
      .SourceWidth = source.Width,
      .SourceHeight = source.Height,
      .OutputPath = settings.OutputPath(source.Path),
      .DVDRules = false,
      .Origin = convertOrigin::Direct,
  };
}

std::string determineVideoCodec(std::string_view videoCodec, std::string_view hardwareAccel) {
  if (videoCodec == "H.264" || videoCodec == "H.265") {
    const bool hevc = videoCodec == "H.265";
    if (hardwareAccel == "nvenc") {
      return hevc ? "hevc_nvenc" : "h264_nvenc";
    }
    if (hardwareAccel == "qsv") {
      return hevc ? "hevc_qsv" : "h264_qsv";
    }
    if (hardwareAccel == "videotoolbox") {
      return hevc ? "hevc_videotoolbox" : "h264_videotoolbox";
    }
    return hevc ? "libx265" : "libx264";
  }
  if (videoCodec == "VP9") {
    return "libvpx-vp9";
  }
  if (videoCodec == "AV1") {
    return "libaom-av1";
  }
  if (videoCodec == "Copy") {
    return "copy";
  }
  return "libx264";
}

std::string determineAudioCodec(std::string_view audioCodec) {
  if (audioCodec == "AAC") {
    return "aac";
  }
  if (audioCodec == "MP3") {
    return "libmp3lame";
  }
  if (audioCodec == "FLAC") {
    return "flac";
  }
  if (audioCodec == "Opus") {
    return "libopus";
  }
  if (audioCodec == "Copy") {
    return "copy";
  }
  return "aac";
}

namespace {

// The hardware decoder family for -hwaccel; empty for anything not recognised.
std::string_view hwaccelDecoder(std::string_view hardwareAccel) {
  if (hardwareAccel == "nvenc") {
    return "cuda";
  }
  if (hardwareAccel == "vaapi") {
    return "vaapi";
  }
  if (hardwareAccel == "qsv") {
    return "qsv";
  }
  if (hardwareAccel == "videotoolbox") {
    return "videotoolbox";
  }
  return {};
}

std::string_view scaleForResolution(std::string_view resolution) {
  if (resolution == "720p") {
    return "scale=-2:720";
  }
  if (resolution == "1080p") {
    return "scale=-2:1080";
  }
  if (resolution == "1440p") {
    return "scale=-2:1440";
  }
  if (resolution == "4K") {
    return "scale=-2:2160";
  }
  return {};
}

void append(std::vector<std::string>& args, std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) {
    args.emplace_back(item);
  }
}

void appendVideoArgs(std::vector<std::string>& args, const convertConfig& s, bool dvd) {
  if (dvd) {
    const dvdPreset* preset = dvdPresetFor(s.SelectedFormat.Label);
    append(args, {"-c:v", "mpeg2video"});
    // A ".mpg" record naming neither standard (never one of the table's rows) keeps the
    // encoder's own rates rather than guessing a standard.
    if (preset != nullptr) {
      append(args, {"-b:v", preset->VideoBitrate, "-maxrate", preset->MaxRate, "-bufsize",
                    preset->BufSize, "-g", preset->GOP});
    }
    return;
  }

  const std::string encoder = determineVideoCodec(s.VideoCodec, s.HardwareAccel);
  if (encoder == "copy") {
    append(args, {"-c:v", "copy"});
    return;
  }
  append(args, {"-c:v", encoder});

  const std::string& rate = s.VideoBitrate;
  if (s.BitrateMode == "CBR") {
    if (!rate.empty()) {
      append(args, {"-b:v", rate, "-minrate", rate, "-maxrate", rate, "-bufsize", rate});
    }
  } else if (s.BitrateMode == "VBR") {
    if (!rate.empty()) {
      append(args, {"-b:v", rate});
    }
  } else if (s.BitrateMode == "CRF" || s.BitrateMode.empty()) {
    if (encoder == "libx264" || encoder == "libx265" || encoder == "libvpx-vp9") {
      append(args, {"-crf", effectiveCRF(s.CRF, s.Quality)});
    }
  }

  if (!s.EncoderPreset.empty() && (encoder == "libx264" || encoder == "libx265")) {
    append(args, {"-preset", s.EncoderPreset});
  }
  if (!s.PixelFormat.empty()) {
    append(args, {"-pix_fmt", s.PixelFormat});
  }
}

void appendAudioArgs(std::vector<std::string>& args, const convertConfig& s, bool dvd) {
  if (dvd) {
    const dvdPreset& p = dvdPresets().NTSC;  // both standards share the audio
    append(args, {"-c:a", p.AudioCodec, "-b:a", p.AudioBitrate, "-ar", p.AudioRate, "-ac",
                  p.AudioChannels});
    return;
  }
  if (s.AudioCodec == "Copy") {
    append(args, {"-c:a", "copy"});
    return;
  }
  const std::string encoder = determineAudioCodec(s.AudioCodec);
  append(args, {"-c:a", encoder});
  if (!s.AudioBitrate.empty() && encoder != "flac") {
    append(args, {"-b:a", s.AudioBitrate});
  }
  if (std::string_view ac = channelCount(s.AudioChannels); !ac.empty()) {
    append(args, {"-ac", ac});
  }
}

}  // namespace

std::vector<std::string> shapeFilters(const convertConfig& settings, std::int64_t sourceWidth,
                                      std::int64_t sourceHeight) {
  std::vector<std::string> chain;
  if (std::string_view scale = scaleForResolution(settings.TargetResolution); !scale.empty()) {
    chain.emplace_back(scale);
  }
  const double sourceRatio = utils::AspectRatioFloat(sourceWidth, sourceHeight);
  const double targetRatio = resolveTargetAspect(settings.OutputAspect, sourceWidth, sourceHeight);
  if (aspectsDiffer(sourceRatio, targetRatio)) {
    for (std::string& f : aspectFilters(settings.AspectHandling, targetRatio)) {
      chain.push_back(std::move(f));
    }
  }
  if (!settings.FrameRate.empty() && settings.FrameRate != "Source") {
    chain.push_back("fps=" + settings.FrameRate);
  }
  return chain;
}

std::string_view channelCount(std::string_view channels) {
  if (channels == "Mono") {
    return "1";
  }
  if (channels == "Stereo") {
    return "2";
  }
  if (channels == "5.1") {
    return "6";
  }
  return {};
}

std::string_view videoFilterOption(bool coverArt) {
  return coverArt ? "-filter:v:0" : "-vf";
}

const std::array<std::string_view, 6>& coverArtMaps() {
  static constexpr std::array<std::string_view, 6> maps = {"-map", "0:V",  "-map",
                                                           "0:a?", "-map", "1:v"};
  return maps;
}

std::string joinFilters(const std::vector<std::string>& chain) {
  std::string text;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += chain[i];
  }
  return text;
}

std::string commandLineText(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      line += ' ';
    }
    line += args[i];
  }
  return line;
}

std::vector<std::string> convertInputPaths(const convertConfig& s, const convertInputs& in) {
  std::vector<std::string> paths = {in.SourcePath};
  if (!s.CoverArtPath.empty()) {
    paths.push_back(s.CoverArtPath);
  }
  return paths;
}

std::vector<std::string> buildConvertArgs(const convertConfig& s, const convertInputs& in) {
  const bool direct = in.Origin == convertOrigin::Direct;
  const bool cover = !s.CoverArtPath.empty();
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};

  if (!s.HardwareAccel.empty() && s.HardwareAccel != "none") {
    if (direct) {
      logging::Debug(logging::FFMPEG, "hardware acceleration: %s", s.HardwareAccel);
    }
    if (std::string_view decoder = hwaccelDecoder(s.HardwareAccel); !decoder.empty()) {
      append(args, {"-hwaccel", decoder});
    }
  }

  append(args, {"-i", process::PathArg(in.SourcePath)});
  if (cover) {
    append(args, {"-i", process::PathArg(s.CoverArtPath)});
  }

  std::vector<std::string> chain;
  if (s.InverseTelecine) {
    chain.emplace_back("yadif");
  }
  for (std::string& f : shapeFilters(s, in.SourceWidth, in.SourceHeight)) {
    chain.push_back(std::move(f));
  }
  if (!chain.empty()) {
    append(args, {videoFilterOption(cover), joinFilters(chain)});
  }

  appendVideoArgs(args, s, in.DVDRules);
  appendAudioArgs(args, s, in.DVDRules);

  if (cover) {
    args.insert(args.end(), coverArtMaps().begin(), coverArtMaps().end());
    append(args, {"-c:v:1", "png", "-disposition:v:1", "attached_pic"});
    if (direct) {
      logging::Debug(logging::FFMPEG,
                     "convert: mapped cover art as attached picture with PNG codec");
    }
  }

  if (wantsFastStart(s.SelectedFormat.Ext)) {
    append(args, {"-movflags", "+faststart"});
  }
  append(args, {"-progress", "pipe:1", "-nostats"});
  args.push_back(process::PathArg(in.OutputPath));

  if (direct) {
    logging::Debug(logging::FFMPEG, "convert command: ffmpeg %s", commandLineText(args));
  }
  return args;
}

}  // namespace reelcraft
