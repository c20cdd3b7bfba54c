/*
 * Turns a conversion settings record into the values a run needs: the output path, the DVD preset
 * and display aspect, the CRF, the target ratio and the deinterlacing default. The format and
 * preset tables are built on first use and only read afterwards, and lookups return pointers into
 * them, or nullptr when nothing matches. An output path grows from OutputFile and OutputDir into
 * OutputPath, which changes the name if it would hit the source. The path builders do not run the
 * CheckOutput rules, so a caller has to check first. Unknown setting texts give a default or
 * "none" value instead of an error.
 */
#include "core/convert/convert_config.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/convert/setting_choices.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"

namespace reelcraft {
namespace {

// The DVD aspects, and the one of an aspect a DVD cannot have.
constexpr std::string_view kNarrowDVDAspect = "4:3";
constexpr std::string_view kWideDVDAspect = "16:9";
// Between the two DVD aspects, the source aspect that leaves the same share of the screen to
// bars in either: the geometric mean of 4/3 and 16/9, 1.5396.
const double kDVDAspectBoundary = std::sqrt((4.0 / 3.0) * (16.0 / 9.0));

}  // namespace

// The table lives until the program ends, so the row pointers findFormatOption returns stay valid.
// Both DVD rows share the extension and the encoder; only the label tells NTSC from PAL, which is
// why dvdPresetFor reads the label.
const std::vector<formatOption>& formatOptions() {
  static const std::vector<formatOption> table = {
      {"MP4 (H.264)", ".mp4", "libx264"},         {"MKV (H.265)", ".mkv", "libx265"},
      {"MOV (ProRes)", ".mov", "prores_ks"},      {"DVD-NTSC (MPEG-2)", ".mpg", "mpeg2video"},
      {"DVD-PAL (MPEG-2)", ".mpg", "mpeg2video"},
  };
  return table;
}

const formatOption* findFormatOption(std::string_view label) {
  for (const formatOption& row : formatOptions()) {
    if (row.Label == label) {
      return &row;
    }
  }
  return nullptr;
}

// Case counts here, unlike in wantsFastStart: a format with ".MPG" would not get the DVD rules.
bool isDVDFormat(const formatOption& format) {
  return format.Ext == ".mpg";
}

bool wantsFastStart(std::string_view ext) {
  const std::string lower = utils::ToLower(ext);
  return lower == ".mp4" || lower == ".mov";
}

std::string dvdPreset::InfoText() const {
  std::string text;
  for (std::size_t i = 0; i < InfoLines.size(); ++i) {
    if (i > 0) {
      text += '\n';
    }
    text += InfoLines[i];
  }
  return text;
}

// InfoLines repeat the frame size, rate and bitrates as plain text, so a changed encoder value
// needs the same change in its text. The designated initializers must keep the order in which
// dvdPreset declares its fields.
const dvdPresetTable& dvdPresets() {
  static const dvdPresetTable table = {
      .NTSC =
          {
              .TargetResolution = "NTSC (720×480)",
              .FrameRate = "30",
              .InfoLines = {"NTSC: 720×480 @ 29.97fps, MPEG-2, AC-3 Stereo 48kHz",
                            "Bitrate: 6000k (default), 9000k (max PS2-safe)",
                            "Compatible with DVDStyler, PS2, standalone DVD players"},
              .Width = 720,
              .Height = 480,
              .EncodeRate = "30000/1001",
              .VideoCodec = "mpeg2video",
              .VideoBitrate = "6000k",
              .MaxRate = "9000k",
              .BufSize = "1835k",
              .GOP = "15",
              .AudioCodec = "ac3",
              .AudioBitrate = "192k",
              .AudioRate = "48000",
              .AudioChannels = "2",
          },
      .PAL =
          {
              .TargetResolution = "PAL (720×576)",
              .FrameRate = "25",
              .InfoLines = {"PAL: 720×576 @ 25.00fps, MPEG-2, AC-3 Stereo 48kHz",
                            "Bitrate: 8000k (default), 9500k (max PS2-safe)",
                            "Compatible with European DVD players and authoring tools"},
              .Width = 720,
              .Height = 576,
              .EncodeRate = "25",
              .VideoCodec = "mpeg2video",
              .VideoBitrate = "8000k",
              .MaxRate = "9500k",
              .BufSize = "2228k",
              .GOP = "12",
              .AudioCodec = "ac3",
              .AudioBitrate = "192k",
              .AudioRate = "48000",
              .AudioChannels = "2",
          },
  };
  return table;
}

const dvdPreset* dvdPresetFor(std::string_view label) {
  if (label.find("NTSC") != std::string_view::npos) {
    return &dvdPresets().NTSC;
  }
  if (label.find("PAL") != std::string_view::npos) {
    return &dvdPresets().PAL;
  }
  return nullptr;
}

// Takes a DVD aspect as it is, then measures the source for "Source", then falls back to wide. A
// 720×480 source gives 1.5, below the boundary of about 1.54, so "4:3"; 1280×800 gives 1.6, so
// "16:9".
std::string_view dvdAspectFor(std::string_view outputAspect, std::int64_t sourceWidth,
                              std::int64_t sourceHeight) {
  if (const settingChoice* row = findChoice(dvdAspectChoices(), outputAspect)) {
    return row->value;
  }
  if (isSourceAspect(outputAspect)) {
    // The frame's own ratio: the source record knows no pixel aspect or rotation.
    const double ratio = utils::AspectRatioFloat(sourceWidth, sourceHeight);
    // The test for a ratio above 0 keeps an unknown size out of the comparison: 0 lies below the
    // boundary and would otherwise pick 4:3.
    return ratio > 0 && ratio < kDVDAspectBoundary ? kNarrowDVDAspect : kWideDVDAspect;
  }
  return kWideDVDAspect;
}

bool isSourceAspect(std::string_view outputAspect) {
  return utils::ToLower(outputAspect) == "source";
}

bool isDVDAspect(std::string_view outputAspect) {
  return findChoice(dvdAspectChoices(), outputAspect) != nullptr;
}

std::string_view modeName(convertMode mode) {
  switch (mode) {
    case convertMode::Simple:
      return "Simple";
    case convertMode::Advanced:
      return "Advanced";
    case convertMode::None:
      break;
  }
  return "";
}

// Compares against modeName's own texts, so writing and reading a mode cannot drift apart. A new
// mode must also be added to this list, or its stored name reads back as None.
convertMode modeNamed(std::string_view name) {
  for (const convertMode mode : {convertMode::Simple, convertMode::Advanced}) {
    if (modeName(mode) == name) {
      return mode;
    }
  }
  return convertMode::None;
}

// The extension is added even when the name already ends in it: "clip.mp4" with the MP4 format
// becomes "clip.mp4.mp4".
std::string convertConfig::OutputFile() const {
  std::string base(utils::TrimSpace(OutputBase));
  if (base.empty()) {
    base = "converted";
  }
  return base + SelectedFormat.Ext;
}

// An empty name passes, because OutputFile replaces it with "converted".
Status convertConfig::CheckOutputName() const {
  if (OutputBase.find('/') != std::string::npos) {
    return Error{"output name must not contain \"/\": " + OutputBase};
  }
  return {};
}

namespace {

// True when writing `output` would overwrite the source: the same path once both are cleaned
// (so "/v//a.mp4" and "./a.mp4" are caught), or, when both exist, the same file reached
// through a link.
bool isSourceItself(std::string_view sourcePath, const std::string& output) {
  if (paths::Clean(sourcePath) == output) {
    return true;
  }
  // The error_code overload reports a missing file through ec instead of throwing. An output that
  // does not exist yet is the normal case and counts as not being the source.
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(sourcePath), output, ec) && !ec;
}

}  // namespace

std::string outputBaseFor(const videoSource& src) {
  return paths::StripExtension(src.DisplayName) + "-convert";
}

Status convertConfig::CheckOutputFolder() const {
  if (OutputFolder.empty()) {
    return {};
  }
  struct stat info {};
  if (::stat(OutputFolder.c_str(), &info) != 0) {
    // ENOTDIR means that a part of the path before its end is a file, so the folder cannot exist
    // either. Other failures, such as a parent that may not be searched, keep the system's reason.
    if (errno == ENOENT || errno == ENOTDIR) {
      return Error{"output folder does not exist: " + OutputFolder};
    }
    return Error{"cannot write in output folder " + OutputFolder + ": " + std::strerror(errno)};
  }
  if (!S_ISDIR(info.st_mode)) {
    return Error{"output folder is not a folder: " + OutputFolder};
  }
  // Creating a file in a folder needs both write and search permission on it, hence the two flags.
  if (::access(OutputFolder.c_str(), W_OK | X_OK) != 0) {
    return Error{"cannot write in output folder " + OutputFolder + ": " + std::strerror(errno)};
  }
  return {};
}

Status convertConfig::CheckOutput() const {
  if (Status name = CheckOutputName(); !name) {
    return name;
  }
  return CheckOutputFolder();
}

std::string convertConfig::OutputDir(std::string_view sourcePath) const {
  return OutputFolder.empty() ? paths::Dir(sourcePath) : paths::Clean(OutputFolder);
}

// With source "/v/a.mp4", base "a", the MP4 format and no output folder, the first result is the
// source itself, so the path becomes "/v/converted-a.mp4". The path is cleaned before the test
// because isSourceItself cleans only the source side.
std::string convertConfig::OutputPath(std::string_view sourcePath) const {
  const std::string dir = OutputDir(sourcePath);
  const std::string file = OutputFile();
  std::string out = paths::Clean(paths::Join(dir, file));
  if (isSourceItself(sourcePath, out)) {
    out = paths::Clean(paths::Join(dir, "converted-" + file));
  }
  return out;
}

std::string convertConfig::CoverLabel() const {
  if (utils::TrimSpace(CoverArtPath).empty()) {
    return "none";
  }
  return paths::Base(CoverArtPath);
}

// CRF stays empty on purpose of the rule in effectiveCRF: Quality then decides, here 23. The cover
// path and output folder also start empty.
convertConfig startConvertConfig() {
  convertConfig c;
  c.OutputBase = "converted";
  c.SelectedFormat = formatOptions().front();
  c.Quality = "Standard (CRF 23)";
  c.Mode = convertMode::Simple;
  c.VideoCodec = "H.264";
  c.EncoderPreset = "medium";
  c.BitrateMode = "CRF";
  c.VideoBitrate = "5000k";
  c.TargetResolution = "Source";
  c.FrameRate = "Source";
  c.PixelFormat = "yuv420p";
  c.HardwareAccel = "none";
  c.TwoPass = false;
  c.AudioCodec = "AAC";
  c.AudioBitrate = "192k";
  c.AudioChannels = "Source";
  c.InverseTelecine = true;
  c.InverseAutoNotes = "Default smoothing for interlaced footage.";
  c.AspectHandling = "Auto";
  c.OutputAspect = "Source";
  return c;
}

// Starts from the start values, so a default changed there changes here too, apart from the fields
// set below. OutputFolder comes back empty; a caller that keeps the user's folder must carry it
// over.
convertConfig resetConvertConfig() {
  convertConfig c = startConvertConfig();
  c.Mode = convertMode::None;
  c.VideoBitrate.clear();
  c.InverseTelecine = false;
  c.InverseAutoNotes.clear();
  return c;
}

std::string crfForQuality(std::string_view quality) {
  // Anything but a preset gets the standard preset's CRF.
  return std::string(ffmpegFor(qualityChoices(), quality, "23"));
}

// An explicit CRF wins over the quality: "20" with "Draft (CRF 28)" gives "20", while an empty one
// gives "28". The text is not checked to be a number.
std::string effectiveCRF(std::string_view crf, std::string_view quality) {
  return crf.empty() ? crfForQuality(quality) : std::string(crf);
}

namespace {

double targetAspect(std::string_view value, bool haveSource, std::int64_t width,
                    std::int64_t height) {
  if (isSourceAspect(value)) {
    return haveSource ? utils::AspectRatioFloat(width, height) : 0;
  }
  const double ratio = utils::ParseAspectValue(value);
  // "inf:1" parses, but no filter can be built from it.
  return ratio > 0 && std::isfinite(ratio) ? ratio : 0;
}

}  // namespace

// Without a source only "Source" loses its meaning and gives 0; a fixed ratio such as "16:9" still
// resolves, to about 1.78.
double resolveTargetAspect(std::string_view value, const videoSource* source) {
  if (source == nullptr) {
    return targetAspect(value, false, 0, 0);
  }
  return targetAspect(value, true, source->Width, source->Height);
}

double resolveTargetAspect(std::string_view value, std::int64_t sourceWidth,
                           std::int64_t sourceHeight) {
  return targetAspect(value, true, sourceWidth, sourceHeight);
}

// Overwrites the current InverseTelecine value, even one the user chose. The flag and its note are
// set together so that the note describes the value in force.
void applyInverseDefaults(convertConfig& settings, const videoSource* source) {
  if (source == nullptr) {
    return;
  }
  settings.InverseTelecineChosen = false;
  if (source->IsProgressive()) {
    settings.InverseTelecine = false;
    settings.InverseAutoNotes = "Progressive source detected; inverse telecine disabled.";
  } else {
    settings.InverseTelecine = true;
    settings.InverseAutoNotes = "Interlaced source detected; smoothing enabled.";
  }
}

}  // namespace reelcraft
