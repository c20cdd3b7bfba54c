#pragma once

// The one ffmpeg argument list of a conversion, built from a settings record and the source
// it applies to. The direct conversion and queued convert jobs both use it and, for the same
// settings and source, get the same list; they differ only in where the values come from and
// in the log lines written while building.
// Pure apart from logging; safe from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/convert_config.h"
#include "core/convert/setting_choices.h"
#include "core/media/video_source.h"

namespace reelcraft {

enum class convertOrigin {
  Direct,   // logs the hardware-acceleration and cover-art steps (the run that starts ffmpeg
            // logs "convert command: …")
  Queued,   // logs nothing: the executor's run logs "queue convert command: …"
  Summary,  // a direct conversion's list built only to be described: logs nothing
};

// A queued job rebuilds its settings from the job's configuration map: SelectedFormat is the
// stored format record, or a record holding only the Ext of a decoded key/value map, or
// formatOptions().front() when the job has none; DVDRules is isDVDFormat of a stored record
// (never of a map). Missing texts stay empty, which the rules below read as their fallbacks.
struct convertInputs {
  std::string SourcePath;
  std::int64_t SourceWidth = 0;
  std::int64_t SourceHeight = 0;
  std::string OutputPath;
  // A DVD output (a format record whose Ext is exactly ".mpg", isDVDFormat), direct or queued
  // alike: MPEG-2 in the preset's frame size and rate, shown at the DVD aspect (dvdAspectFor),
  // with the preset's rates, one AC-3 stereo track and nothing else, in the "dvd" muxer's
  // program stream that authoring reads.
  bool DVDRules = false;
  // The source has a sound track. A DVD output of a source without one gets a silent track:
  // players and authoring expect one.
  bool SourceHasAudio = true;
  convertOrigin Origin = convertOrigin::Direct;
  // Where ffmpeg writes, when not OutputPath itself: the run's staged file (stagedOutput),
  // renamed onto OutputPath once it probes.
  std::string WritePath = {};
};

// The inputs of a direct conversion of `source`: its path, frame size and whether it has
// sound, the settings' OutputPath beside it, the DVD rules for a DVD format.
convertInputs directConvertInputs(const convertConfig& settings, const videoSource& source);

// ffmpeg's arguments, program name not included. Never fails: values it does not know add
// no arguments, and combinations ffmpeg refuses surface when it runs. Every file path goes
// through process::PathArg, so a name beginning with "-" is never read as an option.
std::vector<std::string> buildConvertArgs(const convertConfig& settings,
                                          const convertInputs& inputs);

// The files buildConvertArgs hands ffmpeg to read: the source, then the cover picture when
// there is one (a DVD output takes none). The output must be none of them
// (refuseOverwritingInputs).
std::vector<std::string> convertInputPaths(const convertConfig& settings,
                                           const convertInputs& inputs);

// Encoder for a codec family and hardware family ("H.264" + "nvenc" -> "h264_nvenc", from
// hardwareEncoders), else the family's software encoder (videoCodecChoices: "ProRes" gives
// "prores_ks", "Copy" "copy"); an unknown family "libx264". The DVD rule is the caller's.
std::string determineVideoCodec(std::string_view videoCodec, std::string_view hardwareAccel);

// The codec family a format is made for, the one whose software encoder is the format's
// VideoCodec ("MKV (H.265)" -> "H.265", "MOV (ProRes)" -> "ProRes"); empty for a format
// whose encoder is none of the choices (the DVD formats, whose rules pick the codec).
std::string videoCodecForFormat(const formatOption& format);

// The encoder of audioCodecChoices ("AAC" -> "aac", "MP3" -> "libmp3lame", "Copy" -> "copy"),
// anything else "aac".
std::string determineAudioCodec(std::string_view audioCodec);

// The scale, aspect and frame-rate filters shared with the snippet, in chain order:
// "scale=-2:<height>" for a height class, aspectFilters when the ratios differ, "fps=<rate>".
std::vector<std::string> shapeFilters(const convertConfig& settings, std::int64_t sourceWidth,
                                      std::int64_t sourceHeight);

// The "-ac" value of a channel layout: "Mono" 1, "Stereo" 2, "5.1" 6; empty for "Source"
// and anything else.
std::string_view channelCount(std::string_view channels);

// The option that carries the filter chain. Without cover art "-vf". With it the chain is
// bound to the first video output ("-filter:v:0"): "-vf" would run it over the cover too,
// cropping, stretching or blurring the picture (boxblur even refuses small pictures).
std::string_view videoFilterOption(bool coverArt);

// The stream mapping of a conversion with cover art: the source's real video ("0:V" leaves
// out a cover the source already carries, which would otherwise take the new cover's place
// as the second video output; "?" because a sound file whose only video is its cover has no
// real video, and a plain "0:V" would stop ffmpeg), its audio if any, then the image.
const std::array<std::string_view, 6>& coverArtMaps();

// Whether the source has a real video: a probe gives no frame size for a sound file, even
// one that carries a cover picture.
bool hasPictureSize(std::int64_t sourceWidth, std::int64_t sourceHeight);

// The output video stream the cover becomes: "v:1" after the source's video, "v:0" for a
// source without one (whose own cover "0:V?" leaves out).
std::string_view coverOutputStream(std::int64_t sourceWidth, std::int64_t sourceHeight);

// Filters joined by ",": one filtergraph argument.
std::string joinFilters(const std::vector<std::string>& chain);

// Arguments joined by single spaces, without quoting, as the command log lines join them.
std::string commandLineText(const std::vector<std::string>& args);

}  // namespace reelcraft
