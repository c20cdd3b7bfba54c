/*
 * Holds the fixed tables that translate a stored setting into what ffmpeg is given, and the
 * lookups over them. Callers fetch a table through its accessor and search it with findChoice or
 * ffmpegFor, or walk the rows themselves. All tables are compile-time arrays except the formats,
 * which are built from formatOptions on first use. The accessors return spans over static storage,
 * so rows and spans stay valid after the call.
 */
#include "core/convert/setting_choices.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/convert/convert_config.h"

namespace reelcraft {
namespace {

// A choice whose shown text is the stored value, as every setting's is.
constexpr settingChoice same(std::string_view text, std::string_view ffmpeg) {
  // The label doubles as the stored key, so rewording one also changes the value: settings or jobs
  // saved with the old text would no longer match a row.
  return settingChoice{.label = text, .value = text, .ffmpeg = ffmpeg};
}

// The codec families named by both the codec and the hardware tables.
constexpr std::string_view kH264 = "H.264";
constexpr std::string_view kH265 = "H.265";

constexpr std::array kQualities = {
    same("Draft (CRF 28)", "28"),
    same("Standard (CRF 23)", "23"),
    same("High (CRF 18)", "18"),
    same("Lossless", "0"),
};

// "Copy" is no encoder: ffmpeg then passes the stream through without encoding it again.
constexpr std::array kVideoCodecs = {
    same(kH264, "libx264"),    same(kH265, "libx265"),      same("VP9", "libvpx-vp9"),
    same("AV1", "libaom-av1"), same("ProRes", "prores_ks"), same("Copy", "copy"),
};

constexpr std::array kEncoderPresets = {
    same("ultrafast", "ultrafast"), same("superfast", "superfast"), same("veryfast", "veryfast"),
    same("faster", "faster"),       same("fast", "fast"),           same("medium", "medium"),
    same("slow", "slow"),           same("slower", "slower"),       same("veryslow", "veryslow"),
};

// One row may hold several options, so the text has to be split at its spaces before it can become
// separate arguments.
constexpr std::array kBitrateModes = {
    same("CRF", kCRFOption),
    same("CBR", "-b:v -minrate -maxrate -bufsize"),
    same("VBR", "-b:v"),
};

// The DVD heights are the presets' to apply: as a resolution they scale nothing.
constexpr std::array kTargetResolutions = {
    same("Source", ""),
    same("720p", "scale=-2:720"),
    same("1080p", "scale=-2:1080"),
    same("1440p", "scale=-2:1440"),
    same("4K", "scale=-2:2160"),
    same("NTSC (720×480)", ""),
    same("PAL (720×576)", ""),
};

constexpr std::array kFrameRates = {
    same("Source", ""),
    same("24", "24"),
    same("30", "30"),
    same("60", "60"),
};

constexpr std::array kPixelFormats = {
    same("yuv420p", "yuv420p"),
    same("yuv422p", "yuv422p"),
    same("yuv444p", "yuv444p"),
};

// The stored name is not always ffmpeg's: "nvenc" names the encoder family, while its decoding
// goes by "cuda". The stored names are also the first key of kHardwareEncoders.
constexpr std::array kHardwareAccels = {
    same("none", ""),
    same("nvenc", "cuda"),
    same("vaapi", "vaapi"),
    same("qsv", "qsv"),
    same("videotoolbox", "videotoolbox"),
};

// A row matches on both keys, which must be spelled as in the accelerator and codec tables;
// sharing kH264 and kH265 ensures that for the codec. VP9 with nvenc, for instance, has no row.
constexpr std::array kHardwareEncoders = {
    hardwareEncoder{"nvenc", kH264, "h264_nvenc"},
    hardwareEncoder{"nvenc", kH265, "hevc_nvenc"},
    hardwareEncoder{"qsv", kH264, "h264_qsv"},
    hardwareEncoder{"qsv", kH265, "hevc_qsv"},
    hardwareEncoder{"videotoolbox", kH264, "h264_videotoolbox"},
    hardwareEncoder{"videotoolbox", kH265, "hevc_videotoolbox"},
};

constexpr std::array kAudioCodecs = {
    same("AAC", "aac"),   same("Opus", "libopus"), same("MP3", "libmp3lame"),
    same("FLAC", "flac"), same("Copy", "copy"),
};

constexpr std::array kAudioBitrates = {
    same("128k", "128k"),
    same("192k", "192k"),
    same("256k", "256k"),
    same("320k", "320k"),
};

// ffmpeg takes a channel count, so 5.1 becomes 6: five full channels and one for low frequencies.
constexpr std::array kAudioChannels = {
    same("Source", ""),
    same("Mono", "1"),
    same("Stereo", "2"),
    same("5.1", "6"),
};

constexpr std::array kTargetAspects = {
    same("Source", ""), same("16:9", "16:9"), same("4:3", "4:3"),
    same("1:1", "1:1"), same("9:16", "9:16"), same("21:9", "21:9"),
};

// The ratio is written with a slash because a colon separates options in ffmpeg's filter syntax.
constexpr std::array kDVDAspects = {
    same("4:3", "4/3"),
    same("16:9", "16/9"),
};

// Auto crops: it fills the frame without bars or distortion.
constexpr std::array kAspectHandlings = {
    same("Auto", "crop"),     same("Crop", "crop"),         same("Letterbox", "pad"),
    same("Pillarbox", "pad"), same("Blur Fill", "boxblur"), same("Stretch", "scale"),
};

}  // namespace

// The result points into the caller's table and is valid only as long as that table. If a value
// occurred twice, the first row would win.
const settingChoice* findChoice(settingChoices choices, std::string_view value) {
  const auto row = std::find_if(choices.begin(), choices.end(),
                                [&](const settingChoice& c) { return c.value == value; });
  return row == choices.end() ? nullptr : &*row;
}

std::string_view ffmpegFor(settingChoices choices, std::string_view value,
                           std::string_view fallback) {
  // The fallback stands in only when no row matches; a matching row's column is returned as it is,
  // whatever it holds.
  const settingChoice* row = findChoice(choices, value);
  return row == nullptr ? fallback : row->ffmpeg;
}

settingChoices formatChoices() {
  // The static is filled once, on the first call, and C++ makes that safe when threads race to it.
  // Rows hold views, not copies, so the format texts must outlive them.
  static const std::vector<settingChoice> rows = [] {
    std::vector<settingChoice> out;
    for (const formatOption& format : formatOptions()) {
      out.push_back(same(format.Label, format.Ext));
    }
    return out;
  }();
  return rows;
}

settingChoices qualityChoices() {
  return kQualities;
}
settingChoices videoCodecChoices() {
  return kVideoCodecs;
}
settingChoices encoderPresetChoices() {
  return kEncoderPresets;
}
settingChoices bitrateModeChoices() {
  return kBitrateModes;
}
// The -2 in these filters makes ffmpeg derive an even width that keeps the proportions: 1920x800
// at "720p" becomes 1728x720.
settingChoices targetResolutionChoices() {
  return kTargetResolutions;
}
settingChoices frameRateChoices() {
  return kFrameRates;
}
settingChoices pixelFormatChoices() {
  return kPixelFormats;
}
settingChoices hardwareAccelChoices() {
  return kHardwareAccels;
}
settingChoices audioCodecChoices() {
  return kAudioCodecs;
}
settingChoices audioBitrateChoices() {
  return kAudioBitrates;
}
settingChoices audioChannelsChoices() {
  return kAudioChannels;
}
settingChoices targetAspectChoices() {
  return kTargetAspects;
}
settingChoices dvdAspectChoices() {
  return kDVDAspects;
}
// Several names share a filter ("Auto" and "Crop" both give "crop"), so the stored name cannot be
// recovered from the ffmpeg column.
settingChoices aspectHandlingChoices() {
  return kAspectHandlings;
}
// These rows need two keys, so findChoice does not apply and the caller compares both fields
// itself.
std::span<const hardwareEncoder> hardwareEncoders() {
  return kHardwareEncoders;
}

}  // namespace reelcraft
