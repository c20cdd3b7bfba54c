#include "core/convert/convert_args.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "core/convert/ratio_filters.h"
#include "core/logging.h"
#include "core/numbers.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {
namespace {

// The choices of the settings form and what ffmpeg is told for each. A choice missing from a
// table falls back to the caller's default.
using Choices = std::pair<std::string_view, std::string_view>;

constexpr std::array kVideoEncoders = {
    Choices{"VP9", "libvpx-vp9"},
    Choices{"AV1", "libaom-av1"},
    Choices{"ProRes", "prores_ks"},
    Choices{"Copy", "copy"},
};

// ProRes 422 HQ: ten-bit 4:2:2 is what the profile is defined for, whatever pixel format the
// settings name, and its rate follows from the profile (no CRF, bit rate or preset).
constexpr std::string_view kProResEncoder = "prores_ks";
constexpr std::string_view kProResProfile = "3";
constexpr std::string_view kProResPixelFormat = "yuv422p10le";

// DVD video is 4:2:0 whatever the source's sampling (a 4:2:2 source would otherwise make
// MPEG-2's 4:2:2 profile, which players refuse).
constexpr std::string_view kDVDPixelFormat = "yuv420p";
// The silent track of a DVD output whose source has none: the AC-3 track's own rate and layout.
constexpr std::string_view kSilence = "anullsrc=channel_layout=stereo:sample_rate=48000";

constexpr std::array kAudioEncoders = {
    Choices{"AAC", "aac"},      Choices{"MP3", "libmp3lame"}, Choices{"FLAC", "flac"},
    Choices{"Opus", "libopus"}, Choices{"Copy", "copy"},
};

// H.264 and H.265 encode on the chosen hardware where it has an encoder of its own; other
// accelerations (vaapi) only decode, and the software encoders are used.
struct HardwareEncoders {
  std::string_view accel;
  std::string_view h264;
  std::string_view hevc;
};
constexpr std::array kHardwareEncoders = {
    HardwareEncoders{"nvenc", "h264_nvenc", "hevc_nvenc"},
    HardwareEncoders{"qsv", "h264_qsv", "hevc_qsv"},
    HardwareEncoders{"videotoolbox", "h264_videotoolbox", "hevc_videotoolbox"},
};

// The decoder family given to -hwaccel.
constexpr std::array kHardwareDecoders = {
    Choices{"nvenc", "cuda"},
    Choices{"vaapi", "vaapi"},
    Choices{"qsv", "qsv"},
    Choices{"videotoolbox", "videotoolbox"},
};

constexpr std::array kResolutionScales = {
    Choices{"720p", "scale=-2:720"},
    Choices{"1080p", "scale=-2:1080"},
    Choices{"1440p", "scale=-2:1440"},
    Choices{"4K", "scale=-2:2160"},
};

constexpr std::array kChannelCounts = {
    Choices{"Mono", "1"},
    Choices{"Stereo", "2"},
    Choices{"5.1", "6"},
};

const HardwareEncoders* hardwareEncoders(std::string_view accel) {
  const auto* row = std::find_if(kHardwareEncoders.begin(), kHardwareEncoders.end(),
                                 [&](const HardwareEncoders& r) { return r.accel == accel; });
  return row == kHardwareEncoders.end() ? nullptr : row;
}

std::string_view valueOr(const auto& table, std::string_view choice, std::string_view fallback) {
  const auto* row =
      std::find_if(table.begin(), table.end(), [&](const Choices& r) { return r.first == choice; });
  return row == table.end() ? fallback : row->second;
}

}  // namespace

convertInputs directConvertInputs(const convertConfig& settings, const videoSource& source) {
  return convertInputs{
      .SourcePath = source.Path,
      .SourceWidth = source.Width,
      .SourceHeight = source.Height,
      .OutputPath = settings.OutputPath(source.Path),
      .DVDRules = isDVDFormat(settings.SelectedFormat),
      .SourceHasAudio = !source.AudioCodec.empty(),
      .Origin = convertOrigin::Direct,
  };
}

const std::vector<std::string>& videoCodecChoices() {
  static const std::vector<std::string> choices = {"H.264", "H.265",  "VP9",
                                                   "AV1",   "ProRes", "Copy"};
  return choices;
}

std::string videoCodecForFormat(const formatOption& format) {
  for (const std::string& family : videoCodecChoices()) {
    if (family != "Copy" && determineVideoCodec(family, "none") == format.VideoCodec) {
      return family;
    }
  }
  return {};
}

std::string determineVideoCodec(std::string_view videoCodec, std::string_view hardwareAccel) {
  if (videoCodec == "H.264" || videoCodec == "H.265") {
    const bool hevc = videoCodec == "H.265";
    const HardwareEncoders* hardware = hardwareEncoders(hardwareAccel);
    if (hardware == nullptr) {
      return hevc ? "libx265" : "libx264";
    }
    return std::string(hevc ? hardware->hevc : hardware->h264);
  }
  return std::string(valueOr(kVideoEncoders, videoCodec, "libx264"));
}

std::string determineAudioCodec(std::string_view audioCodec) {
  return std::string(valueOr(kAudioEncoders, audioCodec, "aac"));
}

namespace {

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
    append(args, {"-pix_fmt", kDVDPixelFormat});
    return;
  }

  const std::string encoder = determineVideoCodec(s.VideoCodec, s.HardwareAccel);
  if (encoder == "copy") {
    append(args, {"-c:v", "copy"});
    return;
  }
  if (encoder == kProResEncoder) {
    append(args, {"-c:v", encoder, "-profile:v", kProResProfile, "-pix_fmt", kProResPixelFormat});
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
  if (std::string_view scale = valueOr(kResolutionScales, settings.TargetResolution, {});
      !scale.empty()) {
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

namespace {

// A DVD frame: the picture first brought to the DVD aspect by the aspect handling (at the
// source's own pixels, square), then scaled to the standard's frame, whose pixels are not
// square, marked with that display aspect, at the standard's rate. The settings' resolution
// and frame rate do not apply: the standard fixes both. A ".mpg" record naming no standard
// keeps the settings' own shape filters.
std::vector<std::string> dvdShapeFilters(const convertConfig& s, std::int64_t sourceWidth,
                                         std::int64_t sourceHeight) {
  const dvdPreset* preset = dvdPresetFor(s.SelectedFormat.Label);
  if (preset == nullptr) {
    return shapeFilters(s, sourceWidth, sourceHeight);
  }
  std::vector<std::string> chain;
  const std::string_view aspect = dvdAspectFor(s.OutputAspect);
  const double targetRatio = utils::ParseAspectValue(aspect);
  if (aspectsDiffer(utils::AspectRatioFloat(sourceWidth, sourceHeight), targetRatio)) {
    for (std::string& f : aspectFilters(s.AspectHandling, targetRatio)) {
      chain.push_back(std::move(f));
    }
  }
  std::string dar(aspect);
  std::replace(dar.begin(), dar.end(), ':', '/');
  chain.push_back("scale=" + std::to_string(preset->Width) + ":" + std::to_string(preset->Height));
  chain.push_back("setdar=" + dar);
  chain.push_back("fps=" + preset->EncodeRate);
  return chain;
}

}  // namespace

std::string_view channelCount(std::string_view channels) {
  return valueOr(kChannelCounts, channels, {});
}

std::string_view videoFilterOption(bool coverArt) {
  return coverArt ? "-filter:v:0" : "-vf";
}

const std::array<std::string_view, 6>& coverArtMaps() {
  static constexpr std::array<std::string_view, 6> maps = {"-map", "0:V?", "-map",
                                                           "0:a?", "-map", "1:v"};
  return maps;
}

bool hasPictureSize(std::int64_t sourceWidth, std::int64_t sourceHeight) {
  return sourceWidth >= 1 && sourceHeight >= 1;
}

std::string_view coverOutputStream(std::int64_t sourceWidth, std::int64_t sourceHeight) {
  return hasPictureSize(sourceWidth, sourceHeight) ? "v:1" : "v:0";
}

std::string joinFilters(const std::vector<std::string>& chain) {
  return utils::JoinTexts(chain, ",");
}

std::string commandLineText(const std::vector<std::string>& args) {
  return utils::JoinTexts(args, " ");
}

std::vector<std::string> convertInputPaths(const convertConfig& s, const convertInputs& in) {
  std::vector<std::string> paths = {in.SourcePath};
  if (!s.CoverArtPath.empty() && !in.DVDRules) {
    paths.push_back(s.CoverArtPath);
  }
  return paths;
}

std::vector<std::string> buildConvertArgs(const convertConfig& s, const convertInputs& in) {
  const bool direct = in.Origin == convertOrigin::Direct;
  const bool dvd = in.DVDRules;
  // A program stream has no place for an attached picture: a DVD output leaves the cover out.
  const bool cover = !s.CoverArtPath.empty() && !dvd;
  const bool silence = dvd && !in.SourceHasAudio;
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};

  if (!s.HardwareAccel.empty() && s.HardwareAccel != "none") {
    if (direct) {
      logging::Debug(logging::FFMPEG, "hardware acceleration: %s", s.HardwareAccel);
    }
    if (std::string_view decoder = valueOr(kHardwareDecoders, s.HardwareAccel, {});
        !decoder.empty()) {
      append(args, {"-hwaccel", decoder});
    }
  }

  append(args, {"-i", process::PathArg(in.SourcePath)});
  if (cover) {
    append(args, {"-i", process::PathArg(s.CoverArtPath)});
  }
  if (silence) {
    append(args, {"-f", "lavfi", "-i", kSilence});
  }
  if (direct && dvd && !s.CoverArtPath.empty()) {
    logging::Debug(logging::FFMPEG, "convert: cover art left out: a DVD carries no cover picture");
  }

  // A sound file whose only video is its cover: the new cover is the only video output, and
  // a filter chain bound to that output would reshape the picture.
  const bool coverOnly = cover && !hasPictureSize(in.SourceWidth, in.SourceHeight);
  std::vector<std::string> chain;
  if (coverOnly) {
    // nothing to shape
  } else if (s.InverseTelecine) {
    chain.emplace_back("yadif");
  }
  if (!coverOnly) {
    for (std::string& f : dvd ? dvdShapeFilters(s, in.SourceWidth, in.SourceHeight)
                              : shapeFilters(s, in.SourceWidth, in.SourceHeight)) {
      chain.push_back(std::move(f));
    }
  }
  if (!chain.empty()) {
    append(args, {videoFilterOption(cover), joinFilters(chain)});
  }

  appendVideoArgs(args, s, dvd);
  appendAudioArgs(args, s, dvd);

  if (dvd) {
    // Exactly one picture and one sound: a source's cover, further tracks, subtitles and data
    // streams never reach the disc. The silence is endless; the picture decides the length.
    append(args, {"-map", "0:V:0", "-map", silence ? "1:a:0" : "0:a:0"});
    if (silence) {
      append(args, {"-shortest"});
    }
  }

  if (cover) {
    args.insert(args.end(), coverArtMaps().begin(), coverArtMaps().end());
    const std::string picture(coverOutputStream(in.SourceWidth, in.SourceHeight));
    append(args, {"-c:" + picture, "png", "-disposition:" + picture, "attached_pic"});
    if (direct) {
      logging::Debug(logging::FFMPEG,
                     "convert: mapped cover art as attached picture with PNG codec");
    }
  }

  if (wantsFastStart(s.SelectedFormat.Ext)) {
    append(args, {"-movflags", "+faststart"});
  }
  if (dvd) {
    // The program stream with the navigation packets authoring needs; the ".mpg" extension
    // alone picks the plain MPEG muxer, which writes none.
    append(args, {"-f", "dvd"});
  }
  append(args, {"-progress", "pipe:1", "-nostats"});
  args.push_back(process::PathArg(in.WritePath.empty() ? in.OutputPath : in.WritePath));

  if (direct) {
    logging::Debug(logging::FFMPEG, "convert command: ffmpeg %s", commandLineText(args));
  }
  return args;
}

}  // namespace reelcraft
