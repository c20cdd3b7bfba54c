#include "core/convert/convert_args.h"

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

// How "Auto" reaches a DVD aspect that follows the source: bars, which keep the whole picture.
constexpr std::string_view kWholePictureHandling = "Letterbox";

// What an unknown codec family, and an unknown audio codec, encode with.
constexpr std::string_view kDefaultVideoEncoder = "libx264";
constexpr std::string_view kDefaultAudioEncoder = "aac";

// The encoders that take a CRF, and those that take an x264-style speed preset.
bool takesCRF(std::string_view encoder) {
  return encoder == "libx264" || encoder == "libx265" || encoder == "libvpx-vp9";
}
bool takesPreset(std::string_view encoder) {
  return encoder == "libx264" || encoder == "libx265";
}

// The options of `text`, separated by single spaces.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    out.push_back(text.substr(0, space));
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return out;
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

std::string videoCodecForFormat(const formatOption& format) {
  for (const settingChoice& family : videoCodecChoices()) {
    if (family.ffmpeg != "copy" && family.ffmpeg == format.VideoCodec) {
      return std::string(family.value);
    }
  }
  return {};
}

std::string determineVideoCodec(std::string_view videoCodec, std::string_view hardwareAccel) {
  for (const hardwareEncoder& row : hardwareEncoders()) {
    if (row.hardwareAccel == hardwareAccel && row.videoCodec == videoCodec) {
      return std::string(row.encoder);
    }
  }
  return std::string(ffmpegFor(videoCodecChoices(), videoCodec, kDefaultVideoEncoder));
}

std::string determineAudioCodec(std::string_view audioCodec) {
  return std::string(ffmpegFor(audioCodecChoices(), audioCodec, kDefaultAudioEncoder));
}

namespace {

void append(std::vector<std::string>& args, std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) {
    args.emplace_back(item);
  }
}

// The rate control of the bit-rate mode (an empty mode is the first, CRF); an unknown mode, and
// a bit-rate mode without a bit rate, add nothing. Only some encoders take a CRF.
void appendRateArgs(std::vector<std::string>& args, const convertConfig& s,
                    std::string_view encoder) {
  const settingChoice* mode =
      findChoice(bitrateModeChoices(), s.BitrateMode.empty() ? bitrateModeChoices().front().value
                                                             : std::string_view(s.BitrateMode));
  if (mode == nullptr) {
    return;
  }
  if (mode->ffmpeg == kCRFOption) {
    if (takesCRF(encoder)) {
      append(args, {kCRFOption, effectiveCRF(s.CRF, s.Quality)});
    }
    return;
  }
  if (s.VideoBitrate.empty()) {
    return;
  }
  for (std::string_view option : words(mode->ffmpeg)) {
    append(args, {option, s.VideoBitrate});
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

  appendRateArgs(args, s, encoder);
  // A preset or pixel format the form does not offer is passed on as typed.
  if (!s.EncoderPreset.empty() && takesPreset(encoder)) {
    append(args, {"-preset", ffmpegFor(encoderPresetChoices(), s.EncoderPreset, s.EncoderPreset)});
  }
  if (!s.PixelFormat.empty()) {
    append(args, {"-pix_fmt", ffmpegFor(pixelFormatChoices(), s.PixelFormat, s.PixelFormat)});
  }
}

void appendAudioArgs(std::vector<std::string>& args, const convertConfig& s, bool dvd) {
  if (dvd) {
    const dvdPreset& p = dvdPresets().NTSC;  // both standards share the audio
    append(args, {"-c:a", p.AudioCodec, "-b:a", p.AudioBitrate, "-ar", p.AudioRate, "-ac",
                  p.AudioChannels});
    return;
  }
  const std::string encoder = determineAudioCodec(s.AudioCodec);
  append(args, {"-c:a", encoder});
  if (encoder == "copy") {
    return;
  }
  if (!s.AudioBitrate.empty() && encoder != "flac") {
    append(args, {"-b:a", ffmpegFor(audioBitrateChoices(), s.AudioBitrate, s.AudioBitrate)});
  }
  if (std::string_view ac = channelCount(s.AudioChannels); !ac.empty()) {
    append(args, {"-ac", ac});
  }
}

}  // namespace

std::vector<std::string> shapeFilters(const convertConfig& settings, std::int64_t sourceWidth,
                                      std::int64_t sourceHeight) {
  std::vector<std::string> chain;
  if (std::string_view scale = ffmpegFor(targetResolutionChoices(), settings.TargetResolution, {});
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
  // A rate the form does not offer (the PAL preset's "25") is passed on as stored.
  if (std::string_view rate = ffmpegFor(frameRateChoices(), settings.FrameRate, settings.FrameRate);
      !rate.empty()) {
    chain.push_back("fps=" + std::string(rate));
  }
  return chain;
}

namespace {

// A DVD frame: the picture first brought to the DVD aspect by the aspect handling (at the
// source's own pixels, square), then scaled to the standard's frame, whose pixels are not
// square, marked with that display aspect, at the standard's rate. The settings' resolution
// and frame rate do not apply: the standard fixes both. A DVD that follows the source's aspect
// takes the DVD aspect nearest it and keeps the whole picture: "Auto" then adds bars where the
// source is of neither DVD aspect, and only a crop the user chose cuts. A ".mpg" record naming
// no standard keeps the settings' own shape filters.
std::vector<std::string> dvdShapeFilters(const convertConfig& s, std::int64_t sourceWidth,
                                         std::int64_t sourceHeight) {
  const dvdPreset* preset = dvdPresetFor(s.SelectedFormat.Label);
  if (preset == nullptr) {
    return shapeFilters(s, sourceWidth, sourceHeight);
  }
  std::vector<std::string> chain;
  const std::string_view aspect = dvdAspectFor(s.OutputAspect, sourceWidth, sourceHeight);
  const double targetRatio = utils::ParseAspectValue(aspect);
  if (aspectsDiffer(utils::AspectRatioFloat(sourceWidth, sourceHeight), targetRatio)) {
    const bool keepWhole =
        isSourceAspect(s.OutputAspect) && utils::ToLower(s.AspectHandling) == "auto";
    for (std::string& f :
         aspectFilters(keepWhole ? kWholePictureHandling : s.AspectHandling, targetRatio)) {
      chain.push_back(std::move(f));
    }
  }
  chain.push_back("scale=" + std::to_string(preset->Width) + ":" + std::to_string(preset->Height));
  chain.push_back("setdar=" + std::string(ffmpegFor(dvdAspectChoices(), aspect, {})));
  chain.push_back("fps=" + preset->EncodeRate);
  return chain;
}

}  // namespace

std::string_view channelCount(std::string_view channels) {
  return ffmpegFor(audioChannelsChoices(), channels, {});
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

namespace {

// "-hwaccel" with the family's decoder. Any value but the empty one and the one that means no
// acceleration is logged by a direct run, also one that names no decoder and adds nothing.
void appendHardwareDecoding(std::vector<std::string>& args, std::string_view accel, bool direct) {
  const settingChoice* row = findChoice(hardwareAccelChoices(), accel);
  if (accel.empty() || (row != nullptr && row->ffmpeg.empty())) {
    return;
  }
  if (direct) {
    logging::Debug(logging::FFMPEG, "hardware acceleration: %s", accel);
  }
  if (row != nullptr) {
    append(args, {"-hwaccel", row->ffmpeg});
  }
}

}  // namespace

std::vector<std::string> buildConvertArgs(const convertConfig& s, const convertInputs& in) {
  const bool direct = in.Origin == convertOrigin::Direct;
  const bool dvd = in.DVDRules;
  // A program stream has no place for an attached picture: a DVD output leaves the cover out.
  const bool cover = !s.CoverArtPath.empty() && !dvd;
  const bool silence = dvd && !in.SourceHasAudio;
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};

  appendHardwareDecoding(args, s.HardwareAccel, direct);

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
  // The command itself is logged by the run that starts ffmpeg, as ffmpeg is given it.
  return args;
}

}  // namespace reelcraft
