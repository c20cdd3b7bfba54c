#pragma once

// The choices of every drop-down setting, each defined once: the text the convert form shows,
// the value the settings record (and a job's configuration map) stores, and what the argument
// builder gives ffmpeg for it. The form builds its drop-downs from these tables and the
// builders read them, so a choice cannot be offered without reaching ffmpeg.
//
// Thread contract: immutable tables, built once; safe from any thread.

#include <span>
#include <string_view>

namespace reelcraft {

// One choice of a setting.
struct settingChoice {
  std::string_view label;   // shown in the drop-down
  std::string_view value;   // stored in the settings and in a job's map
  std::string_view ffmpeg;  // what ffmpeg is given for it; "" where the choice adds nothing
};

// One setting's choices, in the order the form lists them.
using settingChoices = std::span<const settingChoice>;

// The row whose value is exactly `value` (case-sensitive), or nullptr.
const settingChoice* findChoice(settingChoices choices, std::string_view value);
// The ffmpeg column of that row, or `fallback` for a value that is none of the choices.
std::string_view ffmpegFor(settingChoices choices, std::string_view value,
                           std::string_view fallback);

// The tables, with what their ffmpeg column holds.
settingChoices formatChoices();         // the formatOptions labels; the output's extension
settingChoices qualityChoices();        // the preset's CRF
settingChoices videoCodecChoices();     // the software encoder ("-c:v")
settingChoices encoderPresetChoices();  // "-preset" of x264 and x265
// The options that carry the rate, separated by spaces, each followed by the video bit rate;
// the first row ("CRF", also what an empty mode means) has "-crf", followed by the CRF.
settingChoices bitrateModeChoices();
settingChoices targetResolutionChoices();  // the scale filter; "" keeps the frame size
settingChoices frameRateChoices();         // the rate of the "fps=" filter; "" keeps the rate
settingChoices pixelFormatChoices();       // "-pix_fmt"
settingChoices hardwareAccelChoices();     // the "-hwaccel" decoder; "" for no acceleration
settingChoices audioCodecChoices();        // the encoder ("-c:a")
settingChoices audioBitrateChoices();      // "-b:a"
settingChoices audioChannelsChoices();     // "-ac"; "" keeps the source's channels
// The ratio the aspect filters are made for; "" for the source's own (resolveTargetAspect).
settingChoices targetAspectChoices();
settingChoices dvdAspectChoices();       // the display aspect given to "setdar="
settingChoices aspectHandlingChoices();  // the ffmpeg filter that reaches the aspect

// The bitrateModeChoices option that takes the CRF rather than the bit rate.
inline constexpr std::string_view kCRFOption = "-crf";

// The encoder a hardware family has for a video codec family; a pair not listed encodes in
// software (vaapi only decodes).
struct hardwareEncoder {
  std::string_view hardwareAccel;  // a hardwareAccelChoices value
  std::string_view videoCodec;     // a videoCodecChoices value
  std::string_view encoder;
};
std::span<const hardwareEncoder> hardwareEncoders();

}  // namespace reelcraft
