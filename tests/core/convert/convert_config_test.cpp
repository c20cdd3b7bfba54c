/*
 * Pins how the conversion settings turn into concrete values: the format and DVD tables, the start
 * and reset settings, and the output names, CRF, aspect ratio and inverse telecine switch derived
 * from them. Nothing here starts ffmpeg. Most tests walk a table of inputs and expected results,
 * and where a row changes settings it does so on a newly made copy, so rows cannot affect one
 * another. The test with a link creates real files; the other path rows name files that need not
 * exist.
 */
#include "core/convert/convert_config.h"

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The whole list is compared in order, because the start settings take the first row: moving
// another format to the front would change the default.
TEST(FormatTableTest, RowsAndTheirRules) {
  const std::vector<formatOption> expected = {
      {"MP4 (H.264)", ".mp4", "libx264"},         {"MKV (H.265)", ".mkv", "libx265"},
      {"MOV (ProRes)", ".mov", "prores_ks"},      {"DVD-NTSC (MPEG-2)", ".mpg", "mpeg2video"},
      {"DVD-PAL (MPEG-2)", ".mpg", "mpeg2video"},
  };
  EXPECT_EQ(formatOptions(), expected);

  // A label must lead back to its own row. The two DVD rows share extension and encoder, so the
  // label is all that tells them apart.
  for (const formatOption& row : expected) {
    ASSERT_NE(findFormatOption(row.Label), nullptr) << row.Label;
    EXPECT_EQ(*findFormatOption(row.Label), row);
  }
  EXPECT_EQ(findFormatOption("mp4 (h.264)"), nullptr);

  EXPECT_TRUE(isDVDFormat(expected[3]));
  // The label says DVD and the answer is still no, since the extension has to match as well, case
  // included.
  EXPECT_FALSE(isDVDFormat({"DVD", ".MPG", ""}));  // exactly ".mpg"

  // Case is ignored here, unlike in the DVD check above, but the dot is required and a trailing
  // space is not trimmed.
  for (const char* ext : {".mp4", ".mov", ".MOV", ".Mp4"}) {
    EXPECT_TRUE(wantsFastStart(ext)) << ext;
  }
  for (const char* ext : {".mkv", ".mpg", "", "mp4", ".mp4 "}) {
    EXPECT_FALSE(wantsFastStart(ext)) << ext;
  }
}

TEST(DvdPresetTest, LabelPicksThePresetNtscFirst) {
  // Held as references because the lookups below are compared by address: dvdPresetFor must hand
  // out pointers into this table, not to copies.
  const dvdPreset& ntsc = dvdPresets().NTSC;
  const dvdPreset& pal = dvdPresets().PAL;
  EXPECT_EQ(dvdPresetFor("DVD-NTSC (MPEG-2)"), &ntsc);
  EXPECT_EQ(dvdPresetFor("DVD-PAL (MPEG-2)"), &pal);
  // The name may stand anywhere in the label, and a label holding both names gets the NTSC preset.
  EXPECT_EQ(dvdPresetFor("NTSC or PAL"), &ntsc);
  EXPECT_EQ(dvdPresetFor("dvd-ntsc"), nullptr);  // case-sensitive
  EXPECT_EQ(dvdPresetFor("MP4 (H.264)"), nullptr);

  EXPECT_EQ(ntsc.TargetResolution, "NTSC (720×480)");
  // This is the value the form stores. The text below speaks of 29.97fps, so the two must not be
  // compared with each other.
  EXPECT_EQ(ntsc.FrameRate, "30");
  EXPECT_EQ(ntsc.InfoText(),
            "NTSC: 720×480 @ 29.97fps, MPEG-2, AC-3 Stereo 48kHz\n"
            "Bitrate: 6000k (default), 9000k (max PS2-safe)\n"
            "Compatible with DVDStyler, PS2, standalone DVD players");
  EXPECT_EQ(pal.TargetResolution, "PAL (720×576)");
  EXPECT_EQ(pal.FrameRate, "25");
  EXPECT_EQ(pal.InfoText(),
            "PAL: 720×576 @ 25.00fps, MPEG-2, AC-3 Stereo 48kHz\n"
            "Bitrate: 8000k (default), 9500k (max PS2-safe)\n"
            "Compatible with European DVD players and authoring tools");
}

TEST(ConvertConfigValuesTest, StartAndResetDifferInFourFields) {
  const convertConfig start = startConvertConfig();
  EXPECT_EQ(start.OutputBase, "converted");
  EXPECT_EQ(start.SelectedFormat, formatOptions().front());
  EXPECT_EQ(start.Quality, "Standard (CRF 23)");
  EXPECT_EQ(start.Mode, convertMode::Simple);
  EXPECT_EQ(start.VideoCodec, "H.264");
  EXPECT_EQ(start.EncoderPreset, "medium");
  // An empty CRF leaves the choice to Quality: with "Standard (CRF 23)" the effective value is
  // "23", as CrfTest shows.
  EXPECT_EQ(start.CRF, "");
  EXPECT_EQ(start.BitrateMode, "CRF");
  EXPECT_EQ(start.VideoBitrate, "5000k");
  EXPECT_EQ(start.TargetResolution, "Source");
  EXPECT_EQ(start.FrameRate, "Source");
  EXPECT_EQ(start.PixelFormat, "yuv420p");
  EXPECT_EQ(start.HardwareAccel, "none");
  EXPECT_FALSE(start.TwoPass);
  EXPECT_EQ(start.AudioCodec, "AAC");
  EXPECT_EQ(start.AudioBitrate, "192k");
  EXPECT_EQ(start.AudioChannels, "Source");
  EXPECT_TRUE(start.InverseTelecine);
  EXPECT_EQ(start.InverseAutoNotes, "Default smoothing for interlaced footage.");
  EXPECT_EQ(start.CoverArtPath, "");
  EXPECT_EQ(start.AspectHandling, "Auto");
  EXPECT_EQ(start.OutputAspect, "Source");

  // Starting from a copy and changing four fields makes the comparison cover the rest too. A
  // further field that differs after a reset has to be added here.
  convertConfig expectedReset = start;
  expectedReset.Mode = convertMode::None;
  expectedReset.VideoBitrate = "";
  expectedReset.InverseTelecine = false;
  expectedReset.InverseAutoNotes = "";
  EXPECT_EQ(resetConvertConfig(), expectedReset);
}

TEST(OutputNameTest, OutputFileTrimsAndAppendsTheExtension) {
  const struct {
    const char* base;
    const char* ext;
    const char* file;
  } cases[] = {
      {"clip-convert", ".mp4", "clip-convert.mp4"},
      {"   ", ".mkv", "converted.mkv"},
      {"", ".mp4", "converted.mp4"},
      {" \t my clip \n", ".mov", "my clip.mov"},
      {"movie.mp4", ".mp4", "movie.mp4.mp4"},
      {"raw", "", "raw"},
  };
  for (const auto& c : cases) {
    convertConfig s = startConvertConfig();
    s.OutputBase = c.base;
    // Replacing the extension alone, with the label still MP4, shows that the name follows Ext. An
    // extension already typed is kept as part of the name, so "movie.mp4" gives "movie.mp4.mp4".
    s.SelectedFormat.Ext = c.ext;
    EXPECT_EQ(s.OutputFile(), c.file) << '"' << c.base << '"';
  }
}

// When the result would be the source, "converted-" is put before the file name:
// "/v/converted.mp4" with base "converted" gives "/v/converted-converted.mp4". The directory is
// tidied as well, so "/v//a/./b/../" becomes "/v/a/".
TEST(OutputNameTest, OutputPathBesideTheSourceNeverTheSourceItself) {
  const struct {
    const char* source;
    const char* base;
    const char* path;
  } cases[] = {
      {"/v/clip.mkv", "converted", "/v/converted.mp4"},
      {"/v/converted.mp4", "converted", "/v/converted-converted.mp4"},
      {"/v/other.mp4", "converted", "/v/converted.mp4"},
      {"clip.mkv", "out", "out.mp4"},  // no directory: "."
      {"/clip.mkv", "out", "/out.mp4"},
      {"/v//a/./b/../clip.mkv", "out", "/v/a/out.mp4"},
      {"/v/clip.mkv", "../up", "/up.mp4"},
      {"/v/clip.mkv", "sub/name", "/v/sub/name.mp4"},
      {"-clip.mkv", "-clip-convert", "-clip-convert.mp4"},
      // The same file spelled differently is still the source.
      {"/v//converted.mp4", "converted", "/v/converted-converted.mp4"},
      {"./converted.mp4", "converted", "converted-converted.mp4"},
      {"/v/x/../converted.mp4", "converted", "/v/converted-converted.mp4"},
  };
  for (const auto& c : cases) {
    convertConfig s = startConvertConfig();
    // A base with a slash is simply joined and resolved here: "../up" beside "/v/clip.mkv" gives
    // "/up.mp4". Refusing such a name is left to the start of the direct run.
    s.OutputBase = c.base;
    EXPECT_EQ(s.OutputPath(c.source), c.path) << c.source << " + " << c.base;
  }
}

TEST(OutputNameTest, OutputPathThroughALinkToTheSourceIsRenamed) {
  testing::TempDir dir;
  testing::WriteFile(dir / "clip.mp4", "media");
  // Comparing path text cannot reveal this case; the link has to be followed to a file that
  // exists.
  fs::create_symlink(dir / "clip.mp4", dir / "alias.mp4");
  const std::string source = (dir / "clip.mp4").string();

  // alias.mp4 is textually another file but the source itself: writing it would destroy it.
  convertConfig s = startConvertConfig();
  s.OutputBase = "alias";
  EXPECT_EQ(s.OutputPath(source), (dir / "converted-alias.mp4").string());
  // The counterpart: no "fresh.mp4" exists yet, which must count as a different file and keep its
  // plain name.
  s.OutputBase = "fresh";
  EXPECT_EQ(s.OutputPath(source), (dir / "fresh.mp4").string());
}

TEST(CrfTest, QualityPresetsAndTheManualValue) {
  const struct {
    const char* crf;
    const char* quality;
    const char* used;
  } cases[] = {
      {"", "Lossless", "0"},
      {"", "High (CRF 18)", "18"},
      {"", "Draft (CRF 28)", "28"},
      {"", "Standard (CRF 23)", "23"},
      {"", "", "23"},
      {"", "lossless", "23"},  // exact comparison
      {"abc", "Lossless", "abc"},
      {" 20 ", "Draft (CRF 28)", " 20 "},  // untrimmed
  };
  for (const auto& c : cases) {
    // A manual value wins over the quality and is passed on as typed, even "abc". An unknown
    // quality falls back to "23".
    EXPECT_EQ(effectiveCRF(c.crf, c.quality), c.used) << c.crf << " / " << c.quality;
    // Without a manual value both functions must agree. With one, crfForQuality knows nothing of
    // it, so the row says nothing about its result.
    if (*c.crf == '\0') {
      EXPECT_EQ(crfForQuality(c.quality), c.used);
    }
  }
}

TEST(CoverLabelTest, BaseNameOrNone) {
  const struct {
    const char* path;
    const char* label;
  } cases[] = {
      {"", "none"},
      {"   ", "none"},
      {"/tmp/x/cover.png", "cover.png"},
      {"cover.png", "cover.png"},
      {"/tmp/covers/", "covers"},
  };
  for (const auto& c : cases) {
    convertConfig s = startConvertConfig();
    s.CoverArtPath = c.path;
    // A trailing slash is dropped before the last part is taken. std::filesystem's filename()
    // would give an empty string for "/tmp/covers/".
    EXPECT_EQ(s.CoverLabel(), c.label) << '"' << c.path << '"';
  }
}

TEST(TargetAspectTest, SourceNamedOrParsed) {
  videoSource hd;
  hd.Width = 1920;
  hd.Height = 1080;
  // Left at its default size, it stands for a source whose dimensions give no ratio.
  videoSource sizeless;

  const struct {
    const char* value;
    const videoSource* source;
    double ratio;
  } cases[] = {
      {"Source", &hd, 1920.0 / 1080.0},
      {"SOURCE", &hd, 1920.0 / 1080.0},
      {"sOuRcE", &hd, 1920.0 / 1080.0},
      {"Source", nullptr, 0},
      {"Source", &sizeless, 0},
      {"16:9", nullptr, 16.0 / 9.0},
      {"4:3", &hd, 4.0 / 3.0},
      {"9:16", &hd, 0.5625},
      {"2.35:1", nullptr, 2.35},
      {"abc", &hd, 0},
      {"16:0", &hd, 0},
      {"-4:3", &hd, 0},
      {"", &hd, 0},
      {"inf:1", &hd, 0},
  };
  // Zero means "no ratio", whatever the cause: no source, unreadable text, a zero or negative
  // part, or an infinite one. Decimals are allowed, so "2.35:1" gives 2.35.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(resolveTargetAspect(c.value, c.source), c.ratio) << c.value;
  }
  // A queued job knows only the frame size; a zero size gives no "source" ratio.
  EXPECT_DOUBLE_EQ(resolveTargetAspect("source", 1440, 1080), 1440.0 / 1080.0);
  EXPECT_DOUBLE_EQ(resolveTargetAspect("Source", 0, 1080), 0);
  // A written ratio does not need the frame size: 21:9 still resolves with 0 by 0.
  EXPECT_DOUBLE_EQ(resolveTargetAspect("21:9", 0, 0), 21.0 / 9.0);
}

TEST(InverseDefaultsTest, FollowsTheFieldOrder) {
  const struct {
    const char* fieldOrder;
    const char* pixelFormat;
    bool on;
    const char* note;
  } cases[] = {
      {"progressive", "yuv420p", false, "Progressive source detected; inverse telecine disabled."},
      {"tt", "yuv420p", true, "Interlaced source detected; smoothing enabled."},
      {"", "yuv420p", true, "Interlaced source detected; smoothing enabled."},
  };
  for (const auto& c : cases) {
    videoSource source;
    source.FieldOrder = c.fieldOrder;
    source.PixelFormat = c.pixelFormat;
    convertConfig s = resetConvertConfig();
    // Begin with the opposite of the expected switch, so that a call which changes nothing fails
    // the row. An empty field order counts as interlaced.
    s.InverseTelecine = !c.on;
    applyInverseDefaults(s, &source);
    EXPECT_EQ(s.InverseTelecine, c.on) << c.fieldOrder;
    EXPECT_EQ(s.InverseAutoNotes, c.note) << c.fieldOrder;
  }

  convertConfig untouched = startConvertConfig();
  // Both fields are moved off their start values, so a null source that restored the defaults
  // would be noticed.
  untouched.InverseTelecine = false;
  untouched.InverseAutoNotes = "mine";
  const convertConfig before = untouched;
  applyInverseDefaults(untouched, nullptr);
  EXPECT_EQ(untouched, before);
}

TEST(OutputBaseTest, TheDisplayNameLosesItsLastExtension) {
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"movie.mkv", "movie-convert"}, {"archive.tar.gz", "archive.tar-convert"},
      {"README", "README-convert"},   {".mp4", "-convert"},
      {"clip.", "clip-convert"},      {"été 2024.webm", "été 2024-convert"},
  };
  for (const auto& c : cases) {
    videoSource src;
    src.DisplayName = c.name;
    // The cut is at the last dot even when it comes first: ".mp4" leaves nothing before
    // "-convert", where std::filesystem's stem() would keep ".mp4".
    EXPECT_EQ(outputBaseFor(src), c.base) << c.name;
  }
}

}  // namespace
}  // namespace reelcraft
