// The summary line of a conversion: a table of settings turned into real argument lists by the
// builder, and the frame sizes the filter reading works out checked against what ffmpeg makes.

#include "core/convert/conversion_summary.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/filtergraph_shape.h"
#include "core/media/probe.h"
#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

// Supplies the baseline clip that the table rows start from: 1920×1080 at 25 fps with stereo AAC.
// Each call returns a fresh value, so a row can blank the sound or change the size without
// touching the next row. Numbers such as 25 fps in the expected lines come from here unless the
// row overrides them.
videoSource hdSource() {
  videoSource src;
  src.Path = "/v/holiday.mov";
  src.DisplayName = "holiday.mov";
  src.Width = 1920;
  src.Height = 1080;
  src.Duration = 120;
  src.FrameRate = 25;
  src.VideoCodec = "h264";
  src.AudioCodec = "aac";
  src.Channels = 2;
  return src;
}

// Looks the label up by exact match and returns a copy. A label that matches no option gives a
// default-constructed record and no error, so a misspelt row does not fail at this point.
formatOption format(std::string_view label) {
  for (const formatOption& row : formatOptions()) {
    if (row.Label == label) {
      return row;
    }
  }
  return {};
}

// One row: `change` edits both the settings and the source in place, `want` is the whole summary
// line compared character for character, and `name` only labels a failure.
struct SummaryCase {
  const char* name;
  std::function<void(convertConfig&, videoSource&)> change;
  const char* want;
};

TEST(ConversionSummaryTest, ReadsWhatTheArgumentListDoes) {
  const std::vector<SummaryCase> cases = {
      {"start settings", [](convertConfig&, videoSource&) {},
       "H.264 · CRF 23 · deinterlaced · 1920×1080 · 25 fps · AAC 192 kb/s · MP4"},
      {"advanced choices the simple tab hides",
       [](convertConfig& s, videoSource&) {
         // The format decides the container shown at the end, not the codec, which is why the
         // codec is set separately on the next line.
         s.SelectedFormat = format("MKV (H.265)");
         s.VideoCodec = "H.265";
         s.Quality = "Draft (CRF 28)";
         s.TargetResolution = "720p";
         s.FrameRate = "30";
         s.AudioChannels = "Stereo";
         s.InverseTelecine = false;
       },
       "H.265 · CRF 28 · 1280×720 · 30 fps · AAC 192 kb/s stereo · MKV"},
      {"video stream copy",
       [](convertConfig& s, videoSource&) {
         s.VideoCodec = "Copy";
         s.InverseTelecine = false;
       },
       "video copied · AAC 192 kb/s · MP4"},
      {"manual CRF, bit-rate modes and audio choices",
       [](convertConfig& s, videoSource&) {
         // A manual CRF wins over the quality preset: the start settings read CRF 23, this row
         // reads CRF 20.
         s.CRF = "20";
         s.PixelFormat = "yuv444p";
         s.AudioCodec = "Opus";
         s.AudioBitrate = "128k";
         s.AudioChannels = "5.1";
         s.InverseTelecine = false;
       },
       "H.264 · CRF 20 · yuv444p · 1920×1080 · 25 fps · Opus 128 kb/s 5.1 · MP4"},
      {"constant bit rate, hardware encoder",
       [](convertConfig& s, videoSource&) {
         s.BitrateMode = "CBR";
         // The unit of the setting is kept: "4M" reads 4 Mb/s here, while "5000k" in the next row
         // reads 5000 kb/s, not 5 Mb/s.
         s.VideoBitrate = "4M";
         s.HardwareAccel = "nvenc";
         s.AudioCodec = "FLAC";
         s.AudioChannels = "Mono";
         s.InverseTelecine = false;
       },
       "H.264 (NVENC) · CBR 4 Mb/s · 1920×1080 · 25 fps · FLAC mono · MP4"},
      {"variable bit rate, copied audio, a crop to 4:3",
       [](convertConfig& s, videoSource&) {
         s.Mode = convertMode::Advanced;
         s.BitrateMode = "VBR";
         s.VideoBitrate = "5000k";
         s.AudioCodec = "Copy";
         // The ratio is carried with six digits, so 1080 × 1.333333 = 1439.99964. Halved,
         // truncated and doubled to stay even, that gives 1438, not 1440.
         s.OutputAspect = "4:3";
         s.AspectHandling = "Crop";
         s.InverseTelecine = false;
       },
       "H.264 · VBR 5000 kb/s · 1438×1080 · 25 fps · audio copied · MP4"},
      {"letterbox to 9:16 after a 720p scale, with a cover",
       [](convertConfig& s, videoSource&) {
         // The scale comes first and the letterbox works on its result: 1280 / 0.5625 = 2275.6,
         // cut to the even 2274.
         s.TargetResolution = "720p";
         s.OutputAspect = "9:16";
         s.AspectHandling = "Letterbox";
         s.CoverArtPath = "/tmp/c.png";
         s.InverseTelecine = false;
       },
       "H.264 · CRF 23 · 1280×2274 · 25 fps · AAC 192 kb/s · cover art · MP4"},
      {"blur fill to 1:1",
       [](convertConfig& s, videoSource&) {
         s.OutputAspect = "1:1";
         s.AspectHandling = "Blur Fill";
         s.InverseTelecine = false;
       },
       "H.264 · CRF 23 · 1920×1920 · 25 fps · AAC 192 kb/s · MP4"},
      {"ProRes of a source without sound",
       [](convertConfig& s, videoSource& src) {
         s.SelectedFormat = format("MOV (ProRes)");
         s.VideoCodec = "ProRes";
         s.InverseTelecine = false;
         // An empty audio codec means the source has no sound. Here that yields "no audio", but
         // the DVD row below still gets an AC-3 track, marked silent.
         src.AudioCodec.clear();
         src.FrameRate = 30000.0 / 1001;
       },
       "ProRes · yuv422p10le · 1920×1080 · 29.97 fps · no audio · MOV"},
      {"PAL DVD of a silent 4:3 source",
       [](convertConfig& s, videoSource& src) {
         s.SelectedFormat = format("DVD-PAL (MPEG-2)");
         s.OutputAspect = "4:3";
         s.InverseTelecine = false;
         src.Width = 640;
         src.Height = 480;
         src.AudioCodec.clear();
       },
       "MPEG-2 · 8000 kb/s (max 9500 kb/s) · 720×576 · 25 fps · AC-3 192 kb/s stereo 48 kHz "
       "(silent) · MPG (DVD)"},
      {"a sound file", [](convertConfig&, videoSource& src) { src.Width = src.Height = 0; },
       "no video · AAC 192 kb/s · MP4"},
  };
  for (const SummaryCase& c : cases) {
    // Settings and source are rebuilt for each row. The change has to run before the inputs are
    // derived, because they are worked out from both.
    convertConfig settings = startConvertConfig();
    settings.OutputBase = "holiday-convert";
    videoSource source = hdSource();
    c.change(settings, source);
    const convertInputs inputs = directConvertInputs(settings, source);
    // The same line is expected by two routes: from the argument list built here, and from the
    // shortcut that takes only settings and source.
    EXPECT_EQ(conversionSummary(buildConvertArgs(settings, inputs), source), c.want) << c.name;
    EXPECT_EQ(directConversionSummary(settings, source), c.want) << c.name;
  }
}

TEST(ConversionSummaryTest, SizeExpressions) {
  // The height gives 1439.99964, so max picks the width: 1920 / 2 × 2 = 1920. In the next line `a`
  // is 1920 / 1080 = 1.78, above 1.333333, so the first branch is taken and gives 1438.
  EXPECT_EQ(evalSizeExpression("trunc(max(iw,ih*1.333333)/2)*2", 1920, 1080), 1920);
  EXPECT_EQ(evalSizeExpression("trunc(if(gt(a,1.333333),ih*1.333333,iw)/2)*2", 1920, 1080), 1438);
  EXPECT_EQ(evalSizeExpression("-(2+ih)/ 4", 0, 6), -2);
  // Empty text, a missing operand, an unknown function, too few arguments, division by zero and an
  // open bracket each give no value instead of a number.
  for (const char* bad : {"", "iw*", "oops(3)", "max(1)", "1/0", "(iw"}) {
    EXPECT_EQ(evalSizeExpression(bad, 10, 10), std::nullopt) << bad;
  }
}

// Every aspect handling, and a scale before it, give the frame size ffmpeg really makes.
TEST(ConversionSummaryTest, FrameSizesMatchWhatFFmpegMakes) {
  testing::TempDir dir;
  testing::MediaFixture recipe;
  recipe.width = 320;
  recipe.height = 180;
  recipe.duration = 0.2;
  recipe.audio = false;
  const std::string input = testing::MakeMediaFixture(dir.path(), "in.mp4", recipe).string();
  struct shapeCase {
    const char* resolution;
    const char* aspect;
    const char* handling;
  };
  const std::vector<shapeCase> cases = {
      {"Source", "4:3", "Crop"},       {"Source", "9:16", "Letterbox"},
      {"Source", "21:9", "Pillarbox"}, {"Source", "1:1", "Stretch"},
      {"Source", "4:3", "Blur Fill"},  {"720p", "9:16", "Auto"},
      {"720p", "21:9", "Blur Fill"},
  };
  // Numbers the outputs so that every case is probed from its own file.
  int n = 0;
  for (const shapeCase& c : cases) {
    convertConfig s = startConvertConfig();
    s.InverseTelecine = false;
    s.TargetResolution = c.resolution;
    s.OutputAspect = c.aspect;
    s.AspectHandling = c.handling;
    // One chain serves both sides: the reading predicts a size from its text, and ffmpeg runs that
    // same text.
    const std::vector<std::string> chain = shapeFilters(s, 320, 180);
    const frameShape shape = filterGraphShape(joinFilters(chain), 320, 180);
    const std::string output = (dir.path() / ("out" + std::to_string(n++) + ".mkv")).string();
    const process::Result run =
        process::Run({.argv = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i", input,
                               "-frames:v", "1", "-vf", joinFilters(chain), output},
                      .output = process::Output::Discard});
    // A failed run or probe ends the whole test, since there would be no size to compare; a wrong
    // size only records a failure and the next case still runs.
    ASSERT_TRUE(run.ok()) << c.handling << ": " << run.error;
    const Expected<videoSource> probed = probeVideo(output);
    ASSERT_TRUE(probed.ok()) << c.handling;
    EXPECT_EQ(shape.Width, probed->Width) << c.resolution << " " << c.aspect << " " << c.handling;
    EXPECT_EQ(shape.Height, probed->Height) << c.resolution << " " << c.aspect << " " << c.handling;
  }
}

}  // namespace
}  // namespace reelcraft
