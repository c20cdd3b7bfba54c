// The quality score of a snippet: reading ffmpeg's SSIM summary, the bands, and a real
// comparison in which a lower CRF scores higher.

#include "core/convert/snippet_quality.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/convert/convert_config.h"
#include "core/convert/snippet_args.h"
#include "core/convert/snippet_run.h"
#include "core/media/probe.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The score is the number after All:, picked out of output that also holds progress text, and the
// per-plane values are passed over. Output without a summary, a missing number and nan all give no
// value, so a failed comparison cannot pass for a score.
TEST(SnippetQualityTest, ReadsTheSummaryLine) {
  const struct {
    const char* out;
    std::optional<double> want;
  } cases[] = {
      {"frame=  40 fps=0.0\n[Parsed_ssim_4 @ 0x55d] SSIM Y:0.991 (20.4) U:0.99 (20.0) "
       "V:0.99 (20.1) All:0.987654 (19.1)\n",
       0.987654},
      {"[Parsed_ssim_4 @ 0x1] SSIM Y:1.000000 (inf) U:1.000000 (inf) V:1.000000 (inf) "
       "All:1.000000 (inf)",
       1.0},
      {"Error opening input files: No such file or directory\n", std::nullopt},
      {"SSIM Y:0.9 All:", std::nullopt},
      {"SSIM Y:0.9 All:nan (0)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseSSIMSummary(c.out), c.want) << c.out;
  }
}

// The rows at exactly 0.99, 0.97 and 0.94 belong to the better band, so those limits are
// inclusive. The number is printed with three decimals.
TEST(SnippetQualityTest, TheLineNamesTheBand) {
  const struct {
    double ssim;
    const char* text;
  } cases[] = {
      {0.9951, "Quality (SSIM) of the last snippet: 0.995 (visually lossless)"},
      {0.99, "Quality (SSIM) of the last snippet: 0.990 (visually lossless)"},
      // Shown as 0.990, so it reads as such.
      {0.98961, "Quality (SSIM) of the last snippet: 0.990 (visually lossless)"},
      {0.987, "Quality (SSIM) of the last snippet: 0.987 (excellent)"},
      {0.97, "Quality (SSIM) of the last snippet: 0.970 (excellent)"},
      {0.9612, "Quality (SSIM) of the last snippet: 0.961 (good)"},
      {0.94, "Quality (SSIM) of the last snippet: 0.940 (good)"},
      {0.9, "Quality (SSIM) of the last snippet: 0.900 (visible loss)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snippetQualityText(c.ssim), c.text) << c.ssim;
  }
}

TEST(SnippetQualityTest, ALowerCRFScoresHigherOnARealSnippet) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.fps = 10;
  // Shorter than a snippet's 20 s, so the excerpt starts at 0.00 and covers the whole clip.
  media.duration = 4;
  const fs::path clip = testing::MakeMediaFixture(dir.path(), "clip.mp4", media);
  const Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source) << source.error().message;

  // Makes a snippet at one CRF and measures it against the source. The stamp goes into the file
  // name and keeps the two runs apart. A lambda that returns a value cannot use ASSERT, so a
  // failed measurement is reported by EXPECT and returned as -1, which no real score can be
  // confused with here.
  auto scoreAt = [&](const std::string& crf, std::int64_t stamp) -> double {
    convertConfig settings = startConvertConfig();
    settings.CRF = crf;
    // Equal to the fixture's own rate, so the filter forces an encode while source and snippet
    // still have matching frames.
    settings.FrameRate = "10";  // a filter: the snippet is re-encoded
    const snippetCommand command = buildSnippetCommand(*source, settings, stamp);
    EXPECT_TRUE(command.ReEncode);
    const snippetOutcome made = runSnippet(command);
    EXPECT_EQ(made.kind, snippetOutcome::Kind::Saved) << made.Error;
    // The start has to be the one the snippet was cut at; with another, SSIM would compare
    // different moments of the clip.
    const Expected<double> ssim = measureSnippetSSIM({.sourcePath = source->Path,
                                                      .start = snippetStart(source->Duration),
                                                      .snippetPath = made.OutputPath,
                                                      .width = 320,
                                                      .height = 180});
    EXPECT_TRUE(ssim) << (ssim ? "" : ssim.error().message);
    return ssim ? *ssim : -1;
  };
  const double high = scoreAt("18", 1);
  const double low = scoreAt("35", 2);
  // Puts both scores in the test report, where they can be read even when the test passes.
  RecordProperty("ssim_crf18", std::to_string(high));
  RecordProperty("ssim_crf35", std::to_string(low));
  // The order is the real check. The other limits are loose, because exact scores depend on the
  // encoder build; the one on low also catches the -1 of a failed measurement.
  EXPECT_GT(high, low);
  EXPECT_GT(high, 0.9);
  EXPECT_LE(high, 1.0);
  EXPECT_GT(low, 0.0);
}

// A lossless snippet scores 1 against the frames it was made from, wherever the source's first
// frame after the seek lies: a tenth of a frame after it at 29.97 fps (21.05 s: the snippet
// starts at 0.53, the frame is at 0.5339), a quarter at 23.976 fps, on it at 25 fps, three
// quarters at 29.97 fps (22.02 s, start 1.01), where the snippet's constant rate puts its
// first frame one frame in; with sound and without (which decides where ffmpeg counts a
// snippet from); and in a container whose times are whole milliseconds (.wmv, which the
// snippet encodes again even without a filter).
TEST(SnippetQualityTest, ALosslessSnippetScoresOneAtEveryFrameRate) {
  const struct {
    const char* name;
    const char* rate;
    double seconds;
    bool audio;
    int width;
    int height;
    const char* resolution;  // a scale to the source's own height: a filter that changes nothing
  } cases[] = {
      {"ntsc.mp4", "30000/1001", 21.05, false, 128, 720, "720p"},
      {"ntsc-sound.mp4", "30000/1001", 21.05, true, 128, 720, "720p"},
      {"film.mp4", "24000/1001", 20.979, false, 128, 720, "720p"},
      {"pal.mp4", "25", 21.04, false, 128, 720, "720p"},
      {"ntsc-late.mp4", "30000/1001", 22, false, 128, 720, "720p"},
      {"ntsc.wmv", "30000/1001", 22, true, 160, 90, "Source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::MediaFixture media;
    media.width = c.width;
    media.height = c.height;
    media.rate = c.rate;
    media.audio = c.audio;
    media.duration = c.seconds;
    const fs::path clip = testing::MakeMediaFixture(dir.path(), c.name, media);
    const Expected<videoSource> source = probeVideo(clip.string());
    ASSERT_TRUE(source) << source.error().message;

    convertConfig settings = startConvertConfig();
    settings.Quality = "Lossless";
    settings.TargetResolution = c.resolution;
    const snippetCommand command = buildSnippetCommand(*source, settings, 1);
    ASSERT_TRUE(command.ReEncode);
    const snippetOutcome made = runSnippet(command);
    ASSERT_EQ(made.kind, snippetOutcome::Kind::Saved) << made.Error;
    const Expected<videoSource> snippet = probeVideo(made.OutputPath);
    ASSERT_TRUE(snippet) << snippet.error().message;

    snippetComparison comparison = snippetComparisonFor(*source);
    comparison.snippetPath = made.OutputPath;
    comparison.width = static_cast<int>(snippet->Width);
    comparison.height = static_cast<int>(snippet->Height);
    const Expected<double> ssim = measureSnippetSSIM(comparison);
    ASSERT_TRUE(ssim) << ssim.error().message;
    RecordProperty(std::string("ssim_") + c.name, std::to_string(*ssim));
    EXPECT_GE(*ssim, 0.999);
  }
}

// Neither file exists, so ffmpeg runs into an error and the caller gets a message with a fixed
// prefix, not a score.
TEST(SnippetQualityTest, AFailedComparisonSaysWhy) {
  testing::TempDir dir;
  const Expected<double> ssim = measureSnippetSSIM({.sourcePath = (dir / "gone.mp4").string(),
                                                    .start = "0.00",
                                                    .snippetPath = (dir / "also-gone.mp4").string(),
                                                    .width = 16,
                                                    .height = 16});
  ASSERT_FALSE(ssim);
  EXPECT_TRUE(ssim.error().message.starts_with("quality check failed: ")) << ssim.error().message;
}

}  // namespace
}  // namespace reelcraft
