#pragma once

// The conversion settings record, its fixed tables (output formats, DVD presets), its start
// and reset values and the small rules that interpret it.
//
// Thread contract: convertConfig is a plain value. The application state's copy belongs to
// the GUI thread (and to the video-loading task before it posts the screen rebuild); every
// background reader works on its own copy. The tables are immutable and safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/format_option.h"
#include "core/media/video_source.h"

namespace reelcraft {

// The fixed, ordered format table; the first row is the default and the fallback.
const std::vector<formatOption>& formatOptions();
// The row with exactly this label, or nullptr.
const formatOption* findFormatOption(std::string_view label);
// Exactly ".mpg" marks a DVD format.
bool isDVDFormat(const formatOption& format);
// ".mp4" and ".mov", in any case, get the fast-start flag.
bool wantsFastStart(std::string_view ext);

struct dvdPreset {
  // Form side: stored into the settings when the format is chosen.
  std::string TargetResolution;
  std::string FrameRate;
  std::vector<std::string> InfoLines;
  // Encoder side: applied to every conversion to a DVD format. The frame is always this size
  // and rate, whatever the source's: authoring takes nothing else. EncodeRate is the exact
  // rate the video gets (NTSC's "30" stored above is really 30000/1001).
  int Width = 0;
  int Height = 0;
  std::string EncodeRate;
  std::string VideoCodec;
  std::string VideoBitrate;
  std::string MaxRate;
  std::string BufSize;
  std::string GOP;
  std::string AudioCodec;
  std::string AudioBitrate;
  std::string AudioRate;
  std::string AudioChannels;

  // The three information lines joined by line feeds.
  std::string InfoText() const;
};

struct dvdPresetTable {
  dvdPreset NTSC;
  dvdPreset PAL;
};

const dvdPresetTable& dvdPresets();
// The NTSC preset for a label containing "NTSC", else the PAL preset for one containing
// "PAL" (case-sensitive, NTSC first), else nullptr.
const dvdPreset* dvdPresetFor(std::string_view label);

// The display aspect of a DVD output for an OutputAspect value and the source's frame size:
// "4:3" or "16:9" as they are; for "Source" (any case, isSourceAspect) the one nearest the
// source's aspect, 4:3 below the ratio at which both leave the same share of the screen to
// bars (about 1.54), else 16:9, and 16:9 without a frame size; "16:9" for any other value.
std::string_view dvdAspectFor(std::string_view outputAspect, std::int64_t sourceWidth,
                              std::int64_t sourceHeight);
// "Source" in any case: the target aspect that follows the source.
bool isSourceAspect(std::string_view outputAspect);
// "4:3" or "16:9": an aspect a DVD can have.
bool isDVDAspect(std::string_view outputAspect);

// The tab of the convert form last selected; None (neither tab) after "Reset to Defaults".
enum class convertMode { None, Simple, Advanced };
// "", "Simple", "Advanced": the tabs' names, and the text a job's map stores.
std::string_view modeName(convertMode mode);
// The mode a stored text names; None for any other text.
convertMode modeNamed(std::string_view name);

struct convertConfig {
  std::string OutputBase;
  formatOption SelectedFormat;
  std::string Quality;
  convertMode Mode = convertMode::None;
  std::string VideoCodec;
  std::string EncoderPreset;
  std::string CRF;
  std::string BitrateMode;
  std::string VideoBitrate;
  std::string TargetResolution;
  std::string FrameRate;
  std::string PixelFormat;
  std::string HardwareAccel;
  bool TwoPass = false;  // stored and copied into jobs; never reaches the argument list
  std::string AudioCodec;
  std::string AudioBitrate;
  std::string AudioChannels;
  bool InverseTelecine = false;
  // The user set InverseTelecine on the form for the current video: a batch keeps that value
  // for every file instead of each file's own default. applyInverseDefaults clears it.
  bool InverseTelecineChosen = false;
  std::string InverseAutoNotes;
  std::string CoverArtPath;
  std::string AspectHandling;
  std::string OutputAspect;
  // The folder outputs and snippets are written to; empty means beside each source. Chosen on
  // the form for the session: loading a video or resetting the settings keeps it.
  std::string OutputFolder;

  // Trimmed OutputBase ("converted" when blank) followed by SelectedFormat.Ext.
  std::string OutputFile() const;
  // The output name is a file name beside the source: one with a "/" (which could lead
  // anywhere, "../" out of the source's folder included) fails with
  // "output name must not contain "/": <name>". Runs and jobs check it before they start.
  Status CheckOutputName() const;
  // An OutputFolder that is set must be a folder this process can create files in: fails with
  // "output folder does not exist: <folder>", "output folder is not a folder: <folder>" or
  // "cannot write in output folder <folder>: <system's reason>". Looks at the file system.
  Status CheckOutputFolder() const;
  // CheckOutputName, then CheckOutputFolder: what every run and job checks before it starts.
  Status CheckOutput() const;
  // The folder an output of `sourcePath` goes to: OutputFolder, or the source's own folder.
  std::string OutputDir(std::string_view sourcePath) const;
  // OutputFile in OutputDir; "converted-" + OutputFile when that would be the source.
  std::string OutputPath(std::string_view sourcePath) const;
  // Base name of CoverArtPath, or "none" when it is blank.
  std::string CoverLabel() const;

  bool operator==(const convertConfig&) const = default;
};

// The default output name of a direct conversion of `src`: its display name without the last
// extension, then "-convert" (a batch names its outputs with batchOutputFor).
std::string outputBaseFor(const videoSource& src);

// The settings the application starts with.
convertConfig startConvertConfig();
// The fixed record "Reset to Defaults" puts in place (differs from the start values).
convertConfig resetConvertConfig();

// "Lossless" -> "0", "High (CRF 18)" -> "18", "Draft (CRF 28)" -> "28", anything else "23".
std::string crfForQuality(std::string_view quality);
// The CRF a conversion uses: crf unchanged when it is not empty, else crfForQuality(quality).
std::string effectiveCRF(std::string_view crf, std::string_view quality);

// Target display ratio (width / height) for an OutputAspect value, 0 when there is none.
// "source" (any case) gives the source's own ratio; with no source, 0.
double resolveTargetAspect(std::string_view value, const videoSource* source);
// The same for a source known only by its frame size (a queued job).
double resolveTargetAspect(std::string_view value, std::int64_t sourceWidth,
                           std::int64_t sourceHeight);

// The deinterlacing default for a newly shown source, which also forgets that the user chose
// a value; no source changes nothing.
void applyInverseDefaults(convertConfig& settings, const videoSource* source);

}  // namespace reelcraft
