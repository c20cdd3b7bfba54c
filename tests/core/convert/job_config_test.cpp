/*
 * Checks how a conversion's settings become a queued job's map of typed entries and how that map
 * is read back. convertJobConfig and batchJobConfig write the map from settings, a source and an
 * output path; readConvertJobConfig turns it into a queuedConversion or an error. The tests judge
 * a reading by its fields and by the arguments buildConvertArgs makes of it, because a queued job
 * has to convert as its settings say. The shared builders formSettings and clip give a good
 * starting point, and the failing cases each spoil one part of a map built from them. The kind of
 * an entry matters as much as its value throughout.
 */
#include "core/convert/job_config.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/queue/job_json.h"

namespace reelcraft {
namespace {

using queue::ConfigEntries;
using queue::ConfigMap;
using queue::ConfigValue;

// The values are chosen to be visible in a map or in the arguments: spaces around the name show
// that it is stored as typed, and 4:3 with Crop against the 1920x1080 clip gives the aspect
// handling something to do.
convertConfig formSettings() {
  convertConfig s = startConvertConfig();
  s.OutputBase = "  clip-convert ";
  s.CRF = "21";
  s.TwoPass = true;
  s.InverseTelecine = true;
  // A note of the form only: the expected map has no entry for it, so its text must show up
  // nowhere.
  s.InverseAutoNotes = "not carried";
  s.CoverArtPath = "/tmp/cover.png";
  s.OutputAspect = "4:3";
  s.AspectHandling = "Crop";
  return s;
}

// Filled by hand, with no such file created, because building a job's map only needs these fields.
// A duration of 83.25 has an exact binary form, so the tests can compare it with EXPECT_EQ even
// after a trip through JSON.
videoSource clip() {
  videoSource v;
  v.Path = "/videos/clip.mkv";
  v.DisplayName = "clip.mkv";
  v.Width = 1920;
  v.Height = 1080;
  v.Duration = 83.25;
  v.AudioCodec = "aac";
  return v;
}

// The whole map is compared, so an added, dropped or renamed entry fails here. Jobs are read back
// by these keys and kinds, so a change to either also affects the reader.
TEST(ConvertJobConfigTest, HoldsTheTwentySixEntriesEachUnderItsKind) {
  const convertConfig s = formSettings();
  const ConfigMap map = convertJobConfig(s, clip(), "/videos/clip-convert.mp4");
  // Entries are stored as chosen, not resolved: quality names CRF 23 while crf holds 21, and both
  // are kept side by side. Which of them counts is decided only when the arguments are built.
  const ConfigEntries expected = {
      {"inputPath", "/videos/clip.mkv"},
      {"outputPath", "/videos/clip-convert.mp4"},
      {"outputBase", "  clip-convert "},  // as typed
      {"selectedFormat", formatOption{"MP4 (H.264)", ".mp4", "libx264"}},
      {"quality", "Standard (CRF 23)"},
      {"mode", "Simple"},
      {"videoCodec", "H.264"},
      {"encoderPreset", "medium"},
      {"crf", "21"},
      {"bitrateMode", "CRF"},
      {"videoBitrate", "5000k"},
      {"targetResolution", "Source"},
      {"frameRate", "Source"},
      {"pixelFormat", "yuv420p"},
      {"hardwareAccel", "none"},
      {"twoPass", true},
      {"audioCodec", "AAC"},
      {"audioBitrate", "192k"},
      {"audioChannels", "Source"},
      {"inverseTelecine", true},
      {"coverArtPath", "/tmp/cover.png"},
      {"aspectHandling", "Crop"},
      {"outputAspect", "4:3"},
      {"sourceWidth", 1920},
      {"sourceHeight", 1080},
      {"sourceDuration", 83.25},
  };
  ASSERT_EQ(map.size(), 26u);
  EXPECT_EQ(map.Entries(), expected);
  // The kinds are checked apart from the values because the reader goes by them: a width held as a
  // real instead of an integer would read back as 0.
  EXPECT_EQ(map.Find("sourceWidth")->kind(), ConfigValue::Kind::Int);
  EXPECT_EQ(map.Find("sourceDuration")->kind(), ConfigValue::Kind::Real);
  EXPECT_EQ(map.Find("twoPass")->kind(), ConfigValue::Kind::Bool);
  EXPECT_EQ(map.Find("selectedFormat")->kind(), ConfigValue::Kind::Format);

  // A batch job takes the same settings but its own path and base name, and drops the cover. The
  // expected map is a copy of the one above with just those three entries replaced, so a
  // difference anywhere else fails.
  const ConfigMap batch = batchJobConfig(s, clip(), "/videos/clip-converted.mp4", "clip-converted");
  ConfigEntries batchExpected = expected;
  batchExpected["outputPath"] = "/videos/clip-converted.mp4";
  batchExpected["outputBase"] = "clip-converted";
  batchExpected["coverArtPath"] = "";  // whatever the cover setting holds
  EXPECT_EQ(batch.Entries(), batchExpected);
}

// The test of a round trip is the command line: what buildConvertArgs makes of the job read back
// must equal what it makes of the settings themselves.
TEST(ReadConvertJobConfigTest, ReadsBackWhatTheSettingsWouldBuild) {
  const auto dvd = *findFormatOption("DVD-PAL (MPEG-2)");
  const auto mkv = *findFormatOption("MKV (H.265)");
  const std::vector<std::function<void(convertConfig&)>> variants = {
      [](convertConfig&) {},
      [&](convertConfig& s) { s.SelectedFormat = dvd; },
      [&](convertConfig& s) {
        // TwoPass, Crop and 4:3 still stand from formSettings, so these values are tried together
        // with them and not on their own.
        s.SelectedFormat = mkv;
        s.VideoCodec = "H.265";
        s.HardwareAccel = "nvenc";
        s.BitrateMode = "CBR";
        s.AudioCodec = "Opus";
        s.AudioChannels = "Mono";
        s.TargetResolution = "720p";
        s.FrameRate = "24";
      },
  };
  for (std::size_t i = 0; i < variants.size(); ++i) {
    convertConfig s = formSettings();
    variants[i](s);
    const videoSource source = clip();
    const std::string output = s.OutputPath(source.Path);
    const Expected<queuedConversion> read =
        readConvertJobConfig(convertJobConfig(s, source, output));
    ASSERT_TRUE(read.ok()) << read.error().message;

    convertInputs inputs = directConvertInputs(s, source);
    // The direct inputs are given the origin and the DVD rules of a queued run by hand. With these
    // two evened out, whatever else differs between the two argument lists is a loss in the map.
    inputs.Origin = convertOrigin::Queued;
    inputs.DVDRules = isDVDFormat(s.SelectedFormat);
    EXPECT_EQ(buildConvertArgs(read->settings, read->inputs), buildConvertArgs(s, inputs))
        << "variant " << i;
    EXPECT_EQ(read->duration, 83.25);
    // Only variant 1 has a DVD format, and its rules come on because the map still holds the
    // format as a record, not as a nested map.
    EXPECT_EQ(read->inputs.DVDRules, i == 1);
  }
}

// One way to spoil a good map and what must come of it: change edits the entries before they are
// read, and check gets the reading together with its arguments joined into one line.
struct ReadCase {
  const char* name;
  std::function<void(ConfigEntries&)> change;
  std::function<void(const queuedConversion&, const std::string& args)> check;
};

// A plain substring search over the whole command line, paths included. Words looked for below,
// such as crop or yadif, must therefore stay out of the paths the tests use, or a check that one
// is absent would fail.
bool has(const std::string& args, const std::string& part) {
  return args.find(part) != std::string::npos;
}

// An entry of the wrong kind is neither an error nor converted: 1920.0 is not taken as 1920, nor
// "true" as true. The reading still succeeds, and the field gets what it would get if the key were
// not there.
TEST(ReadConvertJobConfigTest, AnEntryOfAnotherKindCountsAsAbsent) {
  const ReadCase cases[] = {
      {"width stored as a real adds no aspect filters",
       [](ConfigEntries& e) { e["sourceWidth"] = 1920.0; },
       [](const queuedConversion& q, const std::string& args) {
         // The height survives on its own, but with the width at 0 there is no source shape to
         // compare with 4:3, so the crop asked for is left out.
         EXPECT_EQ(q.inputs.SourceWidth, 0);
         EXPECT_EQ(q.inputs.SourceHeight, 1080);
         EXPECT_FALSE(has(args, "crop")) << args;
       }},
      {"height as text", [](ConfigEntries& e) { e["sourceHeight"] = "1080"; },
       [](const queuedConversion& q, const std::string&) { EXPECT_EQ(q.inputs.SourceHeight, 0); }},
      {"duration as an integer", [](ConfigEntries& e) { e["sourceDuration"] = 83; },
       [](const queuedConversion& q, const std::string&) { EXPECT_EQ(q.duration, 0); }},
      {"negative duration", [](ConfigEntries& e) { e["sourceDuration"] = -2.0; },
       [](const queuedConversion& q, const std::string&) { EXPECT_EQ(q.duration, 0); }},
      {"deinterlacing as text", [](ConfigEntries& e) { e["inverseTelecine"] = "true"; },
       [](const queuedConversion& q, const std::string& args) {
         // formSettings had this switched on, so the result shows that an unusable entry reads as
         // off and that the text is not interpreted.
         EXPECT_FALSE(q.settings.InverseTelecine);
         EXPECT_FALSE(has(args, "yadif")) << args;
       }},
      {"codec as a boolean falls back to libx264",
       [](ConfigEntries& e) {
         e["videoCodec"] = true;
         e["audioCodec"] = 3;
       },
       [](const queuedConversion&, const std::string& args) {
         EXPECT_TRUE(has(args, "-c:v libx264")) << args;
         EXPECT_TRUE(has(args, "-c:a aac")) << args;
       }},
      {"cover art as an integer means none", [](ConfigEntries& e) { e["coverArtPath"] = 7; },
       [](const queuedConversion& q, const std::string& args) {
         EXPECT_EQ(q.settings.CoverArtPath, "");
         EXPECT_FALSE(has(args, "attached_pic")) << args;
       }},
      {"a missing quality and crf give CRF 23",
       [](ConfigEntries& e) {
         // With both keys gone, neither the typed 21 nor the 23 in the quality label is left to
         // draw on, so the 23 in the arguments has to come from a default.
         e.erase("quality");
         e.erase("crf");
       },
       [](const queuedConversion&, const std::string& args) {
         EXPECT_TRUE(has(args, "-crf 23")) << args;
       }},
      {"a DVD record turns the DVD rules on",
       [](ConfigEntries& e) { e["selectedFormat"] = *findFormatOption("DVD-NTSC (MPEG-2)"); },
       [](const queuedConversion& q, const std::string& args) {
         // The map still says H.264 at 5000k; the DVD rules override both the codec and the
         // bitrate.
         EXPECT_TRUE(q.inputs.DVDRules);
         EXPECT_TRUE(has(args, "-c:v mpeg2video -b:v 6000k")) << args;
         EXPECT_FALSE(has(args, "+faststart")) << args;
       }},
      {"a decoded map with .mov gets fast start but never the DVD rules",
       [](ConfigEntries& e) {
         e["selectedFormat"] = ConfigEntries{{"Ext", ".mov"}};
       },
       [](const queuedConversion& q, const std::string& args) {
         EXPECT_EQ(q.settings.SelectedFormat.Ext, ".mov");
         EXPECT_FALSE(q.inputs.DVDRules);
         EXPECT_TRUE(has(args, "-movflags +faststart")) << args;
       }},
      {"a decoded map with .mpg keeps the DVD rules off",
       [](ConfigEntries& e) {
         // Label and extension are those of a DVD format, yet the rules stay off: what turns them
         // on is the format being held as a record, not what its texts say.
         e["selectedFormat"] =
             ConfigEntries{{"Label", "DVD-NTSC (MPEG-2)"}, {"Ext", ".mpg"}, {"VideoCodec", "x"}};
       },
       [](const queuedConversion& q, const std::string& args) {
         EXPECT_FALSE(q.inputs.DVDRules);
         EXPECT_FALSE(has(args, "mpeg2video")) << args;
         EXPECT_FALSE(has(args, "+faststart")) << args;
       }},
      {"a map without a text Ext gives the first format",
       [](ConfigEntries& e) {
         // The map is of the right kind but its Ext is a number, so no part of it is used and the
         // first format of the list stands in.
         e["selectedFormat"] = ConfigEntries{{"Ext", 4}};
       },
       [](const queuedConversion& q, const std::string& args) {
         EXPECT_EQ(q.settings.SelectedFormat, formatOptions().front());
         EXPECT_TRUE(has(args, "+faststart")) << args;
       }},
      {"no format entry gives the first format (.mp4, fast start)",
       [](ConfigEntries& e) { e.erase("selectedFormat"); },
       [](const queuedConversion& q, const std::string& args) {
         EXPECT_EQ(q.settings.SelectedFormat.Ext, ".mp4");
         EXPECT_TRUE(has(args, "+faststart")) << args;
       }},
      {"a format given as text counts as absent",
       [](ConfigEntries& e) { e["selectedFormat"] = ".mkv"; },
       [](const queuedConversion& q, const std::string&) {
         EXPECT_EQ(q.settings.SelectedFormat.Ext, ".mp4");
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's change cannot reach the next.
    ConfigEntries entries = convertJobConfig(formSettings(), clip(), "/out/x.mp4").Entries();
    c.change(entries);
    const Expected<queuedConversion> read = readConvertJobConfig(ConfigMap(entries));
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Joining the arguments into one line lets a check look for an option and its value together,
    // as in "-c:v libx264", which are two separate arguments.
    c.check(*read, commandLineText(buildConvertArgs(read->settings, read->inputs)));
  }
}

// Shows how entries of another kind come about in practice: JSON does not tell an integer from a
// real or a format record from a map. A width of 1920 thus reads as 0, while the duration, a real
// from the start, is kept.
TEST(ReadConvertJobConfigTest, AJobReadBackFromJSONKeepsPathsButLosesIntegersAndTheRecord) {
  queue::Job job;
  job.Type = "convert";
  convertConfig s = formSettings();
  s.SelectedFormat = *findFormatOption("DVD-PAL (MPEG-2)");
  job.Config = convertJobConfig(s, clip(), "/videos/clip-convert.mpg");
  const Expected<queue::Job> decoded = queue::JobFromJSON(queue::JobToJSON(job));
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;

  const Expected<queuedConversion> read = readConvertJobConfig(decoded->Config);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->inputs.SourcePath, "/videos/clip.mkv");
  EXPECT_EQ(read->inputs.OutputPath, "/videos/clip-convert.mpg");
  EXPECT_EQ(read->inputs.SourceWidth, 0);  // numbers come back as reals
  EXPECT_EQ(read->duration, 83.25);
  EXPECT_FALSE(read->inputs.DVDRules);  // the record comes back as a map
  EXPECT_EQ(read->settings.SelectedFormat.Ext, ".mpg");
  EXPECT_TRUE(read->settings.InverseTelecine);
}

// Every setting a job carries, none at its start value.
convertConfig everyFieldChanged() {
  // A setting newly carried by jobs needs a value here as well. Left at its default, it could be
  // lost on the way and still compare equal.
  convertConfig s;
  s.OutputBase = " my clip ";
  s.SelectedFormat = *findFormatOption("MKV (H.265)");
  s.Quality = "High (CRF 18)";
  // The map holds the mode as text, so a value other than Simple also tests the way back from text
  // to the enum.
  s.Mode = convertMode::Advanced;
  s.VideoCodec = "VP9";
  s.EncoderPreset = "slow";
  s.CRF = "19";
  s.BitrateMode = "VBR";
  s.VideoBitrate = "4M";
  s.TargetResolution = "720p";
  s.FrameRate = "24";
  s.PixelFormat = "yuv444p";
  s.HardwareAccel = "vaapi";
  s.TwoPass = true;
  s.AudioCodec = "Opus";
  s.AudioBitrate = "128k";
  s.AudioChannels = "Mono";
  s.InverseTelecine = true;
  s.CoverArtPath = "/tmp/cover art.png";
  s.AspectHandling = "Letterbox";
  s.OutputAspect = "21:9";
  return s;
}

TEST(ReadConvertJobConfigTest, EverySettingTheMapCarriesReadsBackEqual) {
  convertConfig s = everyFieldChanged();
  // Not carried into a job: the note is the form's, the flag the batch's.
  s.InverseAutoNotes = "not carried";
  s.InverseTelecineChosen = true;
  // Copied after both fields are set and then cleared of them: the map has no entry for either, so
  // a reading must leave them at their empty values.
  convertConfig expected = s;
  expected.InverseAutoNotes.clear();
  expected.InverseTelecineChosen = false;

  const ConfigMap map = convertJobConfig(s, clip(), "/videos/out.mkv");
  const Expected<queuedConversion> read = readConvertJobConfig(map);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->settings, expected);
  EXPECT_EQ(read->inputs.SourcePath, "/videos/clip.mkv");
  EXPECT_EQ(read->inputs.OutputPath, "/videos/out.mkv");
  EXPECT_EQ(read->inputs.SourceWidth, 1920);
  EXPECT_EQ(read->inputs.SourceHeight, 1080);
  EXPECT_EQ(read->duration, 83.25);
  // Written again from what was read, the map is the same.
  EXPECT_EQ(convertJobConfig(read->settings, clip(), "/videos/out.mkv"), map);

  // Through JSON the settings survive too (the frame size does not: see above).
  queue::Job job;
  job.Type = "convert";
  job.Config = map;
  const Expected<queue::Job> decoded = queue::JobFromJSON(queue::JobToJSON(job));
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  const Expected<queuedConversion> again = readConvertJobConfig(decoded->Config);
  ASSERT_TRUE(again.ok()) << again.error().message;
  // The format went through JSON as a map, yet compares equal to the record it was, since the map
  // carries its texts along. Only the DVD rules depend on the kind of the entry.
  EXPECT_EQ(again->settings, expected);
  EXPECT_EQ(again->inputs.OutputPath, "/videos/out.mkv");
  EXPECT_EQ(again->duration, 83.25);
}

// Unlike the other entries, the two paths have no fallback. An absent, wrongly typed or empty path
// gives the same error, which names the key.
TEST(ReadConvertJobConfigTest, RefusesAJobWithoutTextPaths) {
  const struct {
    const char* key;
    std::function<void(ConfigEntries&)> change;
    const char* error;
  } cases[] = {
      {"inputPath", [](ConfigEntries& e) { e.erase("inputPath"); },
       "convert job is missing inputPath"},
      {"inputPath", [](ConfigEntries& e) { e["inputPath"] = 5; },
       "convert job is missing inputPath"},
      {"inputPath", [](ConfigEntries& e) { e["inputPath"] = ""; },
       "convert job is missing inputPath"},
      {"outputPath", [](ConfigEntries& e) { e.erase("outputPath"); },
       "convert job is missing outputPath"},
      {"outputPath",
       [](ConfigEntries& e) {
         e["outputPath"] = ConfigEntries{{"a", "b"}};
       },
       "convert job is missing outputPath"},
  };
  for (const auto& c : cases) {
    ConfigEntries entries = convertJobConfig(formSettings(), clip(), "/out/x.mp4").Entries();
    c.change(entries);
    const Expected<queuedConversion> read = readConvertJobConfig(ConfigMap(entries));
    ASSERT_FALSE(read.ok()) << c.key;
    EXPECT_EQ(read.error().message, c.error);
  }
  // Both paths are absent here but only inputPath is named, so it is checked first and the first
  // failure ends the reading.
  const Expected<queuedConversion> empty = readConvertJobConfig(ConfigMap());
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "convert job is missing inputPath");
}

}  // namespace
}  // namespace reelcraft
