// DVD outputs made by the real runs (a direct conversion and a queued job) from sources of
// every shape, checked with ffprobe and authored into a DVD folder by dvdauthor, which must
// accept each without a warning. Also: a direct conversion and a queued job of the same
// settings and source run the same ffmpeg command, for every format.

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/direct_run.h"
#include "core/convert/job_config.h"
#include "core/convert/queue_executor.h"
#include "core/media/probe.h"
#include "core/numbers.h"
#include "gui_loop.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::MediaFixture;

// Describes a small source clip by what matters to a DVD: its proportions, whether it has sound,
// and whether a picture stream comes before the video.
struct SourceShape {
  int width;
  int height;
  bool audio;
  int coverPictures;  // attached pictures placed ahead of the real video
};

// The keys are the names used in DVDCase::shape. The lookup in makeSource uses at(), so a
// misspelled key throws instead of yielding an empty shape.
const std::map<std::string, SourceShape>& shapes() {
  static const std::map<std::string, SourceShape> table = {
      {"4:3", {320, 240, true, 0}},
      {"16:9", {320, 180, true, 0}},
      {"16:9 with a cover", {320, 180, true, 1}},
      {"vertical", {180, 320, true, 0}},
      {"silent", {320, 240, false, 0}},
  };
  return table;
}

// The file name is fixed, so two sources need two directories. The length of one second is what
// the duration check in the DVD test counts on.
fs::path makeSource(const fs::path& dir, const std::string& shape) {
  const SourceShape& s = shapes().at(shape);
  MediaFixture m;
  m.width = s.width;
  m.height = s.height;
  m.audio = s.audio;
  m.coverPictures = s.coverPictures;
  m.duration = 1;
  return testing::MakeMediaFixture(dir, "source.mp4", m);
}

// A still picture for the cover setting, which a DVD leaves out.
fs::path makeCover(const fs::path& dir) {
  fs::path path = dir / "cover.png";
  const auto run =
      testing::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=64x48", "-frames:v", "1", path.string()});
  // The helpers that return a value throw on failure, because ASSERT macros work only in functions
  // returning void. GoogleTest reports the exception as a failed test.
  if (run.exitCode != 0) {
    throw std::runtime_error("cover: " + run.err);
  }
  return path;
}

videoSource loaded(const fs::path& path) {
  const Expected<videoSource> source = probeVideo(path.string());
  if (!source) {
    throw std::runtime_error(source.error().message);
  }
  return *source;
}

// One DVD to make. The format label must be a row of the format table, since the test dereferences
// the lookup's result without a check.
struct DVDCase {
  std::string id;
  std::string format;  // format label
  std::string shape;   // key of shapes()
  std::string aspect;  // OutputAspect
  std::string handling;
  bool queued;
};

// GoogleTest finds this by name and prints the id; without it a failing case would be shown as raw
// bytes.
void PrintTo(const DVDCase& c, std::ostream* os) {
  *os << c.id;
}

// Returns an empty string on success and otherwise a text saying what happened, just as runQueued
// does, so that one assertion serves both ways.
std::string runDirect(const convertConfig& settings, const videoSource& source) {
  testing::DirectHarness h;
  if (!h.Start(settings, &source)) {
    return "not started";
  }
  if (!h.RunToEnd()) {
    return "did not end";
  }
  const std::string saved = "Saved " + settings.OutputPath(source.Path);
  // Success needs both the final status and the dialog naming the expected path. Otherwise the
  // dialog's text is the better explanation, and the last status is used when there was no dialog.
  if (h.statuses.back() != StatusDone || h.dialogs.empty() || h.dialogs.back().text != saved) {
    return h.dialogs.empty() ? h.statuses.back() : h.dialogs.back().text;
  }
  return {};
}

// Builds the job by hand and executes it in this thread, so no queue is involved and the result is
// ready on return.
std::string runQueued(const convertConfig& settings, const videoSource& source) {
  queue::Job job;
  job.ID = "job-1";
  job.Type = "convert";
  job.Title = "Convert " + source.DisplayName;
  // The output path is fixed when the job is made, with the same OutputPath call the test uses
  // later to find the file.
  job.Config = convertJobConfig(settings, source, settings.OutputPath(source.Path));
  const Status done = executeConvertJob({}, job, {});
  return done ? std::string() : done.error().message;
}

std::vector<json> streamsOf(const fs::path& file) {
  const auto run = testing::RunProgram({"ffprobe", "-v", "error", "-print_format", "json",
                                        "-show_format", "-show_streams", file.string()});
  if (run.exitCode != 0) {
    throw std::runtime_error("ffprobe: " + run.err);
  }
  const json doc = json::parse(run.out);
  // This is ffprobe's name for an MPEG program stream. EXPECT is used because the function returns
  // a value; the streams are still handed back when it fails.
  EXPECT_EQ(doc["format"].value("format_name", ""), "mpeg");
  return doc.value("streams", std::vector<json>{});
}

class DVDOutputTest : public ::testing::TestWithParam<DVDCase> {};

TEST_P(DVDOutputTest, IsOneMPEG2AndOneAC3StreamThatAuthoringAccepts) {
  const DVDCase& c = GetParam();
  testing::TempDir dir;
  const videoSource source = loaded(makeSource(dir.path(), c.shape));
  convertConfig s = startConvertConfig();
  s.SelectedFormat = *findFormatOption(c.format);
  const dvdPreset& preset = *dvdPresetFor(c.format);
  // What the form stores for a DVD format; the codec and audio settings are the start ones
  // (H.264, AAC), which a DVD never gets.
  s.TargetResolution = preset.TargetResolution;
  s.FrameRate = preset.FrameRate;
  s.OutputAspect = c.aspect;
  s.AspectHandling = c.handling;
  s.InverseTelecine = false;
  s.OutputBase = "dvd";
  s.CoverArtPath = makeCover(dir.path()).string();

  ASSERT_EQ(c.queued ? runQueued(s, source) : runDirect(s, source), "");
  const fs::path output = s.OutputPath(source.Path);

  // One picture, one sound; besides them only the navigation packets of the DVD muxer.
  std::vector<json> video;
  std::vector<json> audio;
  for (const json& stream : streamsOf(output)) {
    const std::string type = stream.value("codec_type", "");
    if (type == "video") {
      video.push_back(stream);
    } else if (type == "audio") {
      audio.push_back(stream);
    } else {
      EXPECT_EQ(stream.value("codec_name", ""), "dvd_nav_packet") << stream.dump();
    }
  }
  ASSERT_EQ(video.size(), 1U);
  ASSERT_EQ(audio.size(), 1U);
  EXPECT_EQ(video[0].value("codec_name", ""), "mpeg2video");
  EXPECT_EQ(video[0].value("width", 0), preset.Width);
  EXPECT_EQ(video[0].value("height", 0), preset.Height);
  EXPECT_EQ(video[0].value("r_frame_rate", ""),
            preset.EncodeRate == "25" ? "25/1" : preset.EncodeRate);
  EXPECT_EQ(video[0].value("pix_fmt", ""), "yuv420p");
  const std::string dvdAspect(dvdAspectFor(c.aspect, source.Width, source.Height));
  EXPECT_EQ(video[0].value("display_aspect_ratio", ""), dvdAspect);
  EXPECT_EQ(audio[0].value("codec_name", ""), "ac3");
  EXPECT_EQ(audio[0].value("channels", 0), 2);
  EXPECT_EQ(audio[0].value("sample_rate", ""), "48000");
  // The silent track of a source without sound lasts as long as the picture.
  const Expected<videoSource> made = probeVideo(output.string());
  ASSERT_TRUE(made.ok()) << made.error().message;
  EXPECT_NEAR(made->Duration, 1, 0.3);

  const bool ntsc = &preset == &dvdPresets().NTSC;
  const auto authored =
      testing::RunProgram({"dvdauthor", "-o", (dir / "disc").string(), "-t", output.string()},
                          {{"VIDEO_FORMAT", ntsc ? "NTSC" : "PAL"}});
  const std::string said = authored.out + authored.err;
  ASSERT_EQ(authored.exitCode, 0) << said;
  EXPECT_EQ(said.find("ERR:"), std::string::npos) << said;
  EXPECT_EQ(said.find("WARN:"), std::string::npos) << said;
  EXPECT_NE(said.find("INFO: Aspect ratio: " + dvdAspect), std::string::npos) << said;
  EXPECT_NE(said.find("INFO: Resolution: " + std::to_string(preset.Width) + "x" +
                      std::to_string(preset.Height)),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::exists(dir / "disc" / "VIDEO_TS" / "VTS_01_1.VOB"));
}

// Must match the labels of the format table to the letter, since the lookup compares exactly.
const char* kNTSC = "DVD-NTSC (MPEG-2)";
const char* kPAL = "DVD-PAL (MPEG-2)";

// A selection, not every combination: each standard meets a 4:3, a 16:9, a vertical and a silent
// source, and has two direct and two queued runs.
const DVDCase kCases[] = {
    {"ntsc_from_4x3_at_4x3_direct", kNTSC, "4:3", "4:3", "Auto", false},
    {"ntsc_from_16x9_with_cover_at_16x9_queued", kNTSC, "16:9 with a cover", "16:9", "Auto", true},
    {"ntsc_from_vertical_blur_fill_at_16x9_direct", kNTSC, "vertical", "16:9", "Blur Fill", false},
    {"ntsc_from_silent_at_source_aspect_queued", kNTSC, "silent", "Source", "Auto", true},
    {"pal_from_4x3_letterboxed_at_16x9_queued", kPAL, "4:3", "16:9", "Letterbox", true},
    {"pal_from_16x9_pillarboxed_at_4x3_direct", kPAL, "16:9", "4:3", "Pillarbox", false},
    {"pal_from_vertical_cropped_at_4x3_queued", kPAL, "vertical", "4:3", "Crop", true},
    {"pal_from_silent_stretched_at_16x9_direct", kPAL, "silent", "16:9", "Stretch", false},
};
// The ids become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, DVDOutputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.id; });

// A picture of `width`×`height` square pixels: black, with a white square a quarter of its
// height on a side in the middle. A few frames, no sound.
fs::path makeSquareSource(const fs::path& dir, int width, int height) {
  const int side = height / 4;
  const fs::path path = dir / "square.mp4";
  const auto run = testing::RunProgram(
      {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=25:d=0.4,drawbox=x=" + std::to_string((width - side) / 2) +
           ":y=" + std::to_string((height - side) / 2) + ":w=" + std::to_string(side) +
           ":h=" + std::to_string(side) + ":color=white:t=fill",
       "-c:v", "libx264", "-pix_fmt", "yuv420p", path.string()});
  if (run.exitCode != 0) {
    throw std::runtime_error("square source: " + run.err);
  }
  return path;
}

// The bounding box of the bright pixels of the first frame of `file`, decoded as grey levels.
struct brightBox {
  int width = 0;
  int height = 0;
};

brightBox brightBoxOf(const fs::path& file, int frameWidth, int frameHeight) {
  const auto run =
      testing::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", file.string(),
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  if (run.exitCode != 0 || run.out.size() != static_cast<std::size_t>(frameWidth) *
                                                 static_cast<std::size_t>(frameHeight)) {
    throw std::runtime_error("decoding " + file.string() + ": " + run.err);
  }
  int left = frameWidth;
  int right = -1;
  int top = frameHeight;
  int bottom = -1;
  for (int y = 0; y < frameHeight; ++y) {
    for (int x = 0; x < frameWidth; ++x) {
      const auto level = static_cast<unsigned char>(
          run.out[static_cast<std::size_t>(y) * static_cast<std::size_t>(frameWidth) +
                  static_cast<std::size_t>(x)]);
      if (level > 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return right < 0 ? brightBox{} : brightBox{right - left + 1, bottom - top + 1};
}

// With the target aspect "Source", a DVD takes the DVD aspect nearest the source's and keeps
// the whole picture in its shape: a square stays square on the screen and keeps its share of
// the picture's height (a crop would enlarge it), and no crop filter runs. A source of neither
// DVD aspect gets bars. Direct conversions and queued jobs alike.
TEST(DVDSourceAspectTest, KeepsTheWholePictureInItsShape) {
  const struct {
    int width;
    int height;
    const char* format;
    bool queued;
    const char* dvdAspect;
    double displayRatio;
  } cases[] = {
      {640, 480, kNTSC, false, "4:3", 4.0 / 3.0},   {640, 480, kPAL, true, "4:3", 4.0 / 3.0},
      {1280, 720, kNTSC, true, "16:9", 16.0 / 9.0}, {1280, 720, kPAL, false, "16:9", 16.0 / 9.0},
      {480, 480, kNTSC, false, "4:3", 4.0 / 3.0},   {480, 480, kPAL, true, "4:3", 4.0 / 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.format +
                 (c.queued ? " queued" : " direct"));
    testing::TempDir dir;
    const videoSource source = loaded(makeSquareSource(dir.path(), c.width, c.height));
    convertConfig s = startConvertConfig();
    s.SelectedFormat = *findFormatOption(c.format);
    const dvdPreset& preset = *dvdPresetFor(c.format);
    s.TargetResolution = preset.TargetResolution;
    s.FrameRate = preset.FrameRate;
    ASSERT_EQ(s.OutputAspect, "Source");
    ASSERT_EQ(s.AspectHandling, "Auto");
    s.InverseTelecine = false;
    s.OutputBase = "dvd";

    const std::string command = commandLineText(directConvertCommand(s, source));
    EXPECT_EQ(command.find("crop="), std::string::npos) << command;
    ASSERT_EQ(c.queued ? runQueued(s, source) : runDirect(s, source), "");

    const fs::path output = s.OutputPath(source.Path);
    std::vector<json> video;
    for (const json& stream : streamsOf(output)) {
      if (stream.value("codec_type", "") == "video") {
        video.push_back(stream);
      }
    }
    ASSERT_EQ(video.size(), 1U);
    EXPECT_EQ(video[0].value("display_aspect_ratio", ""), c.dvdAspect);
    const brightBox square = brightBoxOf(output, preset.Width, preset.Height);
    ASSERT_GT(square.height, 0);
    // Stored pixels are as wide on the screen as the display aspect the file declares makes
    // them.
    const double displayRatio = utils::ParseAspectValue(video[0].value("display_aspect_ratio", ""));
    ASSERT_GT(displayRatio, 0);
    const double pixelWidth = displayRatio * preset.Height / preset.Width;
    EXPECT_NEAR(square.width * pixelWidth / square.height, 1.0, 0.05)
        << square.width << "x" << square.height;
    EXPECT_NEAR(static_cast<double>(square.height) / preset.Height, 0.25, 0.02) << square.height;
  }
}

// "CONVERT NOW" and "Add to Queue" with the same settings and source run the same command.
TEST(DirectAndQueuedTest, RunTheSameCommandForEveryFormat) {
  testing::TempDir dir;
  const videoSource withSound = loaded(makeSource(dir.path(), "16:9 with a cover"));
  // A directory of its own, because makeSource would otherwise write over the first source.
  const fs::path silentDir = dir / "silent";
  fs::create_directory(silentDir);
  const videoSource silent = loaded(makeSource(silentDir, "silent"));
  const std::string cover = makeCover(dir.path()).string();

  for (const formatOption& format : formatOptions()) {
    for (const videoSource* source : {&withSound, &silent}) {
      SCOPED_TRACE(format.Label + " from " + source->Path);
      convertConfig s = startConvertConfig();
      s.SelectedFormat = format;
      // A format that does not settle the codec gives an empty string, and H.264 is used then.
      s.VideoCodec = videoCodecForFormat(format).empty() ? "H.264" : videoCodecForFormat(format);
      s.OutputAspect = "4:3";
      s.CoverArtPath = cover;
      // Neither command is run. The direct one is built straight from the settings, while the
      // queued one first goes through the job's stored form, so a setting lost on that way shows
      // up as a difference.
      const std::vector<std::string> direct = directConvertCommand(s, *source);

      const Expected<queuedConversion> job =
          prepareConvertJob(convertJobConfig(s, *source, s.OutputPath(source->Path)));
      ASSERT_TRUE(job.ok()) << job.error().message;
      // The direct command begins with the program name and buildConvertArgs gives just the
      // arguments, so the name is put in front.
      std::vector<std::string> queued = {"ffmpeg"};
      for (std::string& arg : buildConvertArgs(job->settings, job->inputs)) {
        queued.push_back(std::move(arg));
      }
      // Comparing the joined text makes a mismatch readable as two command lines.
      EXPECT_EQ(commandLineText(queued), commandLineText(direct));
    }
  }
}

}  // namespace
}  // namespace reelcraft
