// Runs real ffmpeg with the argument lists of the conversion and snippet builders, on tiny
// fixtures, and checks every output with ffprobe. Each row is its own test so that ctest
// can run them in parallel.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/snippet_args.h"
#include "core/media/probe.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::MediaFixture;

// ---------------------------------------------------------------------------------------
// Fixtures, made on first use: each ctest test is its own process and makes only what it
// needs.

struct FixtureRecipe {
  // The name below the fixture directory. Some rows use spaces, quotes, non-ASCII letters or a
  // leading dash, so such names travel through the argument builders to ffmpeg and ffprobe along
  // with the ordinary ones.
  const char* file;
  MediaFixture media;
};

// Sets size and duration first and runs `more` last, so a recipe can override any field; whatever
// neither touches keeps MediaFixture's default. The test of `more` matters because calling an
// empty std::function throws std::bad_function_call.
MediaFixture media(int width, int height, double duration,
                   const std::function<void(MediaFixture&)>& more = {}) {
  MediaFixture m;
  m.width = width;
  m.height = height;
  m.duration = duration;
  if (more) {
    more(m);
  }
  return m;
}

const std::map<std::string, FixtureRecipe>& fixtureRecipes() {
  // Built once, on the first call; a row's `source` names one of these keys. "cover" and
  // "audiocover" are missing here because Fixtures::Path makes them by other means. A lookup goes
  // through at(), so a misspelt key throws std::out_of_range instead of quietly making a default
  // clip.
  static const std::map<std::string, FixtureRecipe> recipes = {
      // 16:9 with stereo sound: the everyday source.
      {"small", {"small clip.mp4", media(320, 180, 0.5)}},
      {"tiny", {"tiny.mp4", media(160, 90, 0.2, [](MediaFixture& m) { m.fps = 10; })}},
      {"mono", {"mono.mp4", media(320, 240, 0.5, [](MediaFixture& m) { m.channels = 1; })}},
      {"interlaced",
       {"interlaced.mp4", media(320, 240, 0.5, [](MediaFixture& m) { m.interlaced = true; })}},
      // Three frames each: enough for the exact geometry of the documented cases.
      {"hd", {"hd.mp4", media(1920, 1080, 0.12)}},
      {"4x3", {"four-three.mp4", media(1440, 1080, 0.12)}},
      // An MP4 whose first video stream is an attached picture (32x24).
      {"withcover",
       {"with cover.mp4", media(320, 180, 0.5, [](MediaFixture& m) { m.coverPictures = 1; })}},
      {"wmv",
       {"-it's a \"wmv\" ünï.wmv", media(320, 240, 0.5,
                                         [](MediaFixture& m) {
                                           // The snippet row on this source changes no setting and
                                           // still expects a re-encode to H.264 and AAC, so the
                                           // codec pair here is what that row turns on.
                                           m.videoCodec = "wmv2";
                                           m.audioCodec = "wmav2";
                                         })}},
  };
  return recipes;
}

// Owns the directory the fixtures are made in and remembers which ones exist. The tests of one
// process share the single instance, so a clip is encoded at most once per process and outputs of
// different rows can lie side by side; that is why rows need distinct output names.
class Fixtures {
 public:
  // A function-local static: the directory is created when the first test asks for it, not during
  // start-up or while tests are merely listed, and it lasts until the process ends.
  static Fixtures& Get() {
    static Fixtures fixtures;
    return fixtures;
  }

  // The path of a fixture, made now if this process has not made it yet.
  const fs::path& Path(const std::string& key) {
    // Later requests for a key return here without running ffmpeg again, so callers such as Source
    // can call Path repeatedly at no cost.
    auto it = made_.find(key);
    if (it != made_.end()) {
      return it->second;
    }
    fs::path path;
    if (key == "audiocover") {
      // Sound only, with a 64x48 attached picture: its only video is its cover.
      path = testing::MakeSoundWithCoverFixture(dir_.path(), "sound with cover.mp4", 1);
    } else if (key == "cover") {
      // Smaller than any blur radius allows: a chain that reached it would fail.
      path = dir_ / "cover.png";
      // One frame of a generated test pattern. Its 64x48 size is what runAndCheck compares the
      // cover stream with, so the two places must change together.
      const auto run =
          testing::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc2=size=64x48", "-frames:v", "1", path.string()});
      // Throwing stops the test with ffmpeg's own message. Nothing has been stored in `made_` yet,
      // so a later request for the key tries again instead of returning a path without a file.
      if (run.exitCode != 0) {
        throw std::runtime_error("cover: " + run.err);
      }
    } else {
      const FixtureRecipe& recipe = fixtureRecipes().at(key);
      path = testing::MakeMediaFixture(dir_.path(), recipe.file, recipe.media);
    }
    // The returned reference stays valid while more fixtures are made, because inserting into a
    // std::map never moves its existing elements.
    return made_.emplace(key, path).first->second;
  }

  // Describes a fixture as a loaded source. For recipe fixtures the size, duration and sound codec
  // come from the recipe, without probing, and the other fields keep their defaults. "cover" is no
  // valid key here: it has a path but no recipe, so at() would throw.
  videoSource Source(const std::string& key) {
    videoSource s;
    if (key == "audiocover") {
      // Loaded as the application loads it: its own picture becomes the cover setting.
      const Expected<videoSource> probed = probeVideo(Path(key).string());
      if (!probed) {
        throw std::runtime_error("audiocover: " + probed.error().message);
      }
      return *probed;
    }
    // The first Path call makes the file if need be, so a source handed to a builder always points
    // at an existing clip.
    s.Path = Path(key).string();
    s.DisplayName = Path(key).filename().string();
    s.Width = fixtureRecipes().at(key).media.width;
    s.Height = fixtureRecipes().at(key).media.height;
    s.Duration = fixtureRecipes().at(key).media.duration;
    const MediaFixture& m = fixtureRecipes().at(key).media;
    // An empty codec name stands for a source without sound.
    s.AudioCodec = m.audio ? m.audioCodec : "";
    return s;
  }

  // Snippets are expected to land in this directory beside their source, and the dash test uses it
  // as ffmpeg's working directory.
  const fs::path& Dir() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  std::map<std::string, fs::path> made_;
};

// ---------------------------------------------------------------------------------------
// Running and probing.

struct Probe {
  json streams = json::array();
  // probe() fills this with an object even when ffprobe reports no format, because json::value()
  // throws when it is called on a null value.
  json format;

  // The real video: the first video stream that is not an attached picture.
  const json* Video() const {
    // The pointer leads into `streams`, so it is good only as long as this Probe lives. In a
    // Matroska output the cover is an unmarked PNG track that would also pass this test; the real
    // video is returned there because it comes first.
    for (const json& s : streams) {
      if (s.value("codec_type", "") == "video" && !attached(s)) {
        return &s;
      }
    }
    return nullptr;
  }
  const json* Audio() const {
    for (const json& s : streams) {
      if (s.value("codec_type", "") == "audio") {
        return &s;
      }
    }
    return nullptr;
  }
  // Goes by the codec and not by the attached-picture mark, since a Matroska cover lacks that
  // mark. runAndCheck compares the mark separately with `coverAttached`.
  std::vector<const json*> Pictures() const {
    std::vector<const json*> out;
    for (const json& s : streams) {
      if (s.value("codec_name", "") == "png") {
        out.push_back(&s);
      }
    }
    return out;
  }
  // Attached pictures have the codec type "video" too, so an MP4 with one cover counts 2, and a
  // sound file with a cover counts 1.
  int VideoStreams() const {
    int n = 0;
    for (const json& s : streams) {
      n += s.value("codec_type", "") == "video" ? 1 : 0;
    }
    return n;
  }
  static bool attached(const json& s) {
    // The contains() test must come first: operator[] on a const json object requires the key to
    // exist. A stream without a disposition counts as not attached.
    return s.contains("disposition") && s["disposition"].value("attached_pic", 0) == 1;
  }
};

// Runs ffprobe and keeps its JSON. An unreadable file makes ffprobe exit with an error, which
// becomes an exception carrying its message, so the checks in runAndCheck never work on an empty
// answer from a failed run.
Probe probe(const fs::path& file) {
  const auto run = testing::RunProgram({"ffprobe", "-v", "error", "-print_format", "json",
                                        "-show_format", "-show_streams", file.string()});
  if (run.exitCode != 0) {
    throw std::runtime_error("ffprobe " + file.string() + ": " + run.err);
  }
  const json doc = json::parse(run.out);
  return Probe{doc.value("streams", json::array()), doc.value("format", json::object())};
}

// Top-level MP4 box types in file order.
std::vector<std::string> topLevelBoxes(const fs::path& file) {
  const std::string data = testing::ReadFile(file);
  std::vector<std::string> types;
  std::size_t at = 0;
  // A box starts with eight bytes: a 32-bit big-endian size that counts the header itself, then a
  // four-letter type. With the bytes 00 00 00 20 at offset 0 the size is 32, so the next header is
  // read at offset 32. Fewer than eight remaining bytes cannot hold a header and end the walk.
  while (at + 8 <= data.size()) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) {
      // The cast keeps a byte of 0x80 or more from being sign-extended, which would set all the
      // higher bits of the size.
      size = size << 8 | static_cast<unsigned char>(data[at + i]);
    }
    types.push_back(data.substr(at + 4, 4));
    // A size of 1 says that the real size is the 64-bit number after the type, as large media
    // boxes use it. If the file is too short for that number, the size stays 1 and the check below
    // ends the walk.
    if (size == 1 && at + 16 <= data.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) {
        size = size << 8 | static_cast<unsigned char>(data[at + i]);
      }
    } else if (size == 0) {
      // A size of 0 means that the box runs to the end of the file, so no box can follow it. Its
      // type has already been recorded.
      break;
    }
    // Smaller than its own header, so the data is no valid box. Going on would misread the
    // following bytes as a header.
    if (size < 8) {
      break;
    }
    at += size;
  }
  return types;
}

// True only when both boxes exist and the index comes first; a file lacking either one fails. With
// the index in front, a player can start before it has the whole file.
bool moovBeforeMdat(const fs::path& file) {
  const std::vector<std::string> boxes = topLevelBoxes(file);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  return moov != boxes.end() && mdat != boxes.end() && moov < mdat;
}

// What an output must look like; zero and empty fields are not checked.
struct Expect {
  // A text here makes runAndCheck look at the exit code alone, so the other fields of such a row
  // have no effect; the text itself is printed, not compared with ffmpeg's message. The rows fill
  // this struct with designated initializers, which C++ accepts only in declaration order, so
  // moving a field means reordering the rows that name it.
  std::string refusal = {};  // ffmpeg must refuse this combination, for this reason
  bool needsDevice = false;  // hardware family: skipped where the machine has no such device
  std::string video = {};    // codec_name of the real video
  std::string audio = {};    // codec_name of the audio
  int width = 0;
  int height = 0;
  // Complements the exact width and height: the Stretch rows set all three.
  double stretchRatio = 0;     // width/height must be this ratio, up to the rounding to even
  std::string frameRate = {};  // r_frame_rate
  // display_aspect_ratio of a picture whose pixels are not square (a DVD frame); without it
  // a checked size must have square pixels.
  std::string displayAspect = {};
  std::string pixelFormat = {};
  int channels = 0;
  int sampleRate = 0;
  bool progressive = false;
  // Zero means unchecked for an output with real video; a sound-only row is always compared with
  // this count.
  int videoStreams = 0;        // real video plus pictures
  bool soundOnly = false;      // no real video: only sound and pictures
  bool cover = false;          // a 64×48 PNG picture stream
  // Looked at only when `cover` is set. It is true for MP4 outputs and false for the Matroska one.
  bool coverAttached = false;  // ... marked as the attached picture
};

// Looks for any one of these phrases in ffmpeg's error output. Some are broad enough to fit other
// failures as well, so runAndCheck asks only for rows with `needsDevice` whose run has failed; a
// software row with the same message still fails its test.
bool deviceMissing(const std::string& err) {
  for (const char* sign : {"Device creation failed", "No device available", "Cannot load",
                           "Unknown encoder", "Error initializing output stream",
                           "Could not open encoder", "Generic error in an external library"}) {
    if (err.find(sign) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Selects whether the fast-start check at the end of runAndCheck applies: conversions get it,
// snippets do not.
enum class Kind { Conversion, Snippet };

// Runs ffmpeg with `args` (in `cwd` when given) and checks `output` against `want`.
// Conversions to .mp4 and .mov must also have their index (moov) before the media (mdat).
void runAndCheck(Kind kind, const std::vector<std::string>& args, const fs::path& output,
                 const Expect& want, const fs::path& cwd = {}) {
  std::vector<std::string> argv = {"ffmpeg"};
  argv.insert(argv.end(), args.begin(), args.end());
  const testing::RunResult run = testing::RunProgram(argv, {}, cwd);
  const std::string command = commandLineText(argv);

  // This has to be decided before the success checks, and it returns early because a refused run
  // may leave no file, or only part of one, to probe.
  if (!want.refusal.empty()) {
    EXPECT_NE(run.exitCode, 0) << "ffmpeg was expected to refuse this (" << want.refusal << "):\n"
                               << command;
    return;
  }
  // The skip needs all three conditions, so where the device exists the output is checked like any
  // other. GTEST_SKIP, like the ASSERT macros, returns from this function only, not from its
  // caller.
  if (want.needsDevice && run.exitCode != 0 && deviceMissing(run.err)) {
    GTEST_SKIP() << "no hardware device for this family here:\n" << run.err;
  }
  ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.err;
  // ffmpeg resolved a relative output against `cwd`, but this process did not change directory, so
  // the two are joined here. "-dash out.mp4" is thus looked for inside the fixture directory.
  const fs::path file = output.is_absolute() || cwd.empty() ? output : cwd / output;
  ASSERT_TRUE(fs::exists(file)) << file;

  const Probe p = probe(file);
  // ffprobe writes the duration as a string. A missing one becomes "0", which fails this check
  // instead of making std::stod throw on an empty text.
  EXPECT_GT(std::stod(p.format.value("duration", "0")), 0) << "no duration: " << file;

  const json* video = p.Video();
  // `video` must be null for these rows, so this branch has to return before the checks below
  // dereference it.
  if (want.soundOnly) {
    EXPECT_EQ(video, nullptr) << "a real video stream in " << file;
    ASSERT_NE(p.Audio(), nullptr) << "no audio stream in " << file;
    EXPECT_EQ(p.VideoStreams(), want.videoStreams);
    return;
  }
  // An ASSERT and not an EXPECT, because the pointer is dereferenced from here on.
  ASSERT_NE(video, nullptr) << "no video stream in " << file;
  if (!want.video.empty()) {
    EXPECT_EQ(video->value("codec_name", ""), want.video);
  }
  if (want.width > 0) {
    EXPECT_EQ(video->value("width", 0), want.width);
  }
  if (want.height > 0) {
    EXPECT_EQ(video->value("height", 0), want.height);
  }
  // The width may be 2 short, and a height 2 short shifts the product by twice the ratio, hence
  // the limit. For 418x180 at 21:9 the product is 420, the difference 2 and the limit about 6.67.
  if (want.stretchRatio > 0) {
    const int w = video->value("width", 0);
    const int h = video->value("height", 0);
    EXPECT_EQ(w % 2, 0);
    EXPECT_EQ(h % 2, 0);
    // Each side is truncated to even, so it lies at most 2 pixels short of the exact size.
    EXPECT_LE(std::abs(w - h * want.stretchRatio), 2 + 2 * want.stretchRatio) << w << "x" << h;
  }
  if (!want.displayAspect.empty()) {
    EXPECT_EQ(video->value("display_aspect_ratio", ""), want.displayAspect);
  } else if (want.width > 0 || want.stretchRatio > 0) {
    // "0:1" is how an unset pixel shape is reported, and a stream without the field is taken as
    // "1:1"; both count as square. A DVD frame would fail here: 720x480 shown at 16:9 has
    // stretched pixels, which is why DVD rows give `displayAspect`.
    const std::string sar = video->value("sample_aspect_ratio", "1:1");
    EXPECT_TRUE(sar == "1:1" || sar == "0:1") << "sample aspect " << sar;
  }
  if (!want.frameRate.empty()) {
    EXPECT_EQ(video->value("r_frame_rate", ""), want.frameRate);
  }
  if (!want.pixelFormat.empty()) {
    EXPECT_EQ(video->value("pix_fmt", ""), want.pixelFormat);
  }
  if (want.progressive) {
    // Interlaced streams report another field order. A stream that reports none passes as
    // progressive.
    EXPECT_EQ(video->value("field_order", "progressive"), "progressive");
  }

  if (!want.audio.empty()) {
    const json* audio = p.Audio();
    ASSERT_NE(audio, nullptr) << "no audio stream in " << file;
    EXPECT_EQ(audio->value("codec_name", ""), want.audio);
    if (want.channels > 0) {
      EXPECT_EQ(audio->value("channels", 0), want.channels);
    }
    if (want.sampleRate > 0) {
      // ffprobe gives the sample rate as a string but the channel count as a number. The default
      // passed to value() must have the matching type, since a mismatch throws.
      EXPECT_EQ(audio->value("sample_rate", ""), std::to_string(want.sampleRate));
    }
  }

  if (want.videoStreams > 0) {
    EXPECT_EQ(p.VideoStreams(), want.videoStreams);
  }
  if (want.cover) {
    const std::vector<const json*> pictures = p.Pictures();
    ASSERT_EQ(pictures.size(), 1U) << "cover pictures in " << file;
    // The cover keeps its own size: the video's filter chain never reaches it.
    EXPECT_EQ(pictures[0]->value("width", 0), 64);
    EXPECT_EQ(pictures[0]->value("height", 0), 48);
    EXPECT_EQ(Probe::attached(*pictures[0]), want.coverAttached);
  }

  // The extension of the finished file decides, through the same wantsFastStart function the
  // application code provides, so a .mkv output is not searched for MP4 boxes.
  if (kind == Kind::Conversion && wantsFastStart(file.extension().string())) {
    EXPECT_TRUE(moovBeforeMdat(file)) << "no fast start: " << file;
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name: "small_21:9_Blur
// Fill" becomes "small_21_9_Blur_Fill". The cast is needed because std::isalnum is undefined for
// negative char values.
std::string safeName(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Conversions.

struct ConvertCase {
  // Names the test and, as "out-" plus the id, the output file. It must be made of letters, digits
  // and underscores and be unique within its suite, or GoogleTest rejects the registration.
  std::string id;
  std::string source;  // fixture key
  // Applied on top of quickSettings(), so what it sets wins. It may be empty.
  std::function<void(convertConfig&)> change;
  Expect want;
  bool queued = false;  // built as a queued job: DVD rules for a ".mpg" format record
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ConvertCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.id;
}

// Start settings made quick: no deinterlacing, the fastest x264/x265 preset.
convertConfig quickSettings() {
  convertConfig s = startConvertConfig();
  // Deinterlacing is a filter, and a copied video stream cannot pass through one. The rows that
  // copy the video therefore rely on this being off, while the "video_copy_with_filter" row turns
  // it back on to provoke the refusal.
  s.InverseTelecine = false;
  s.EncoderPreset = "ultrafast";
  return s;
}

// Builds a row's `change`: the format is set first and `more` runs after it, so a row can adjust
// anything around the format. `label` must name an existing format option, and as only the pointer
// is captured, its text must outlive the returned function, as the constants below do.
std::function<void(convertConfig&)> format(const char* label,
                                           std::function<void(convertConfig&)> more = {}) {
  return [label, more = std::move(more)](convertConfig& s) {
    s.SelectedFormat = *findFormatOption(label);
    if (more) {
      more(s);
    }
  };
}

// These must match the format labels exactly. The codec in a label does not settle the video codec
// outside the DVD formats: rows that choose only kMKV or kMOV expect H.264, and `VideoCodec` is
// what brings H.265 or ProRes.
const char* kMP4 = "MP4 (H.264)";
const char* kMKV = "MKV (H.265)";
const char* kMOV = "MOV (ProRes)";
const char* kNTSC = "DVD-NTSC (MPEG-2)";
const char* kPAL = "DVD-PAL (MPEG-2)";

// Carries one row from settings to checked output. The order matters: the row's change runs over
// the quick settings, then the cover placeholder becomes a path, and only then are the inputs
// derived, since these and the arguments have to see the final settings.
void runConvert(const ConvertCase& c) {
  Fixtures& fx = Fixtures::Get();
  const videoSource source = fx.Source(c.source);
  convertConfig s = quickSettings();
  s.OutputBase = "out-" + c.id;
  if (c.change) {
    c.change(s);
  }
  // The tables are built before any fixture exists, so a row writes "cover" or "embedded" and the
  // real path is filled in here. "embedded" takes the picture that probing found in the source,
  // which only the "audiocover" source carries.
  if (s.CoverArtPath == "cover") {
    s.CoverArtPath = fx.Path("cover").string();
  } else if (s.CoverArtPath == "embedded") {
    s.CoverArtPath = source.EmbeddedCoverArt;
  }

  convertInputs in = directConvertInputs(s, source);
  // A queued job starts from the same inputs as a direct one and differs in its origin and in
  // having the DVD rules switched on for a DVD format. The direct DVD rows leave both as
  // directConvertInputs set them.
  if (c.queued) {
    in.Origin = convertOrigin::Queued;
    in.DVDRules = isDVDFormat(s.SelectedFormat);
  }
  runAndCheck(Kind::Conversion, buildConvertArgs(s, in), in.OutputPath, c.want);
}

// Has no state of its own. The suites below all instantiate it, and their prefix keeps the tests
// apart, as in "Formats/ConvertRunTest.OutputMatchesTheSettings/mp4".
class ConvertRunTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertRunTest, OutputMatchesTheSettings) {
  runConvert(GetParam());
}

const ConvertCase kFormats[] = {
    {"mp4",
     "small",
     format(kMP4),
     {.video = "h264",
      .audio = "aac",
      .width = 320,
      .height = 180,
      .pixelFormat = "yuv420p",
      .channels = 2,
      .videoStreams = 1}},
    {"mkv_h265",
     "small",
     format(kMKV, [](convertConfig& s) { s.VideoCodec = "H.265"; }),
     {.video = "hevc", .audio = "aac", .width = 320, .height = 180}},
    {"mov", "small", format(kMOV), {.video = "h264", .audio = "aac", .width = 320}},
    {"mov_prores",
     "small",
     format(kMOV,
            [](convertConfig& s) {
              s.VideoCodec = "ProRes";
              s.PixelFormat = "yuv420p";  // ProRes 422 HQ is 4:2:2 ten-bit whatever this says
            }),
     {.video = "prores",
      .audio = "aac",
      .width = 320,
      .height = 180,
      .pixelFormat = "yuv422p10le",
      .videoStreams = 1}},
    {"ntsc_dvd_queued",
     "small",
     format(kNTSC,
            [](convertConfig& s) {
              s.TargetResolution = "NTSC (720×480)";
              // NTSC video runs at 30000/1001, about 29.97 frames a second, so that is the
              // expected rate although the setting says 30.
              s.FrameRate = "30";
              s.OutputAspect = "16:9";
              s.InverseTelecine = true;
              s.AudioCodec = "Opus";  // overridden by the fixed AC-3 audio
            }),
     {.video = "mpeg2video",
      .audio = "ac3",
      .width = 720,
      .height = 480,
      .frameRate = "30000/1001",
      .displayAspect = "16:9",
      .channels = 2,
      .sampleRate = 48000},
     true},
    {"pal_dvd_queued_from_mono",
     "mono",
     format(kPAL,
            [](convertConfig& s) {
              s.TargetResolution = "PAL (720×576)";
              s.FrameRate = "25";
              s.VideoCodec = "Copy";  // overridden by MPEG-2
            }),
     {.video = "mpeg2video",
      .audio = "ac3",
      .width = 720,
      .height = 576,
      .frameRate = "25/1",
      .displayAspect = "4:3",  // "Source" follows the 320x240 source to the nearest DVD aspect
      .channels = 2,
      .sampleRate = 48000},
     true},
    {"dvd_direct_with_aac",
     "small",
     format(kNTSC),
     {.video = "mpeg2video",
      .audio = "ac3",
      .width = 720,
      .height = 480,
      .frameRate = "30000/1001",
      .displayAspect = "16:9"}},
    {"dvd_direct_with_mp3",
     "mono",
     format(kNTSC,
            [](convertConfig& s) {
              // A DVD format ends up with AC-3 in a direct conversion too, whatever codec is set,
              // and the mono source is expected to come out with two channels.
              s.AudioCodec = "MP3";
              s.OutputAspect = "4:3";
            }),
     {.video = "mpeg2video",
      .audio = "ac3",
      .width = 720,
      .height = 480,
      .displayAspect = "4:3",
      .channels = 2}},
};
// The lambda makes the row's id the test name in place of a running index, so adding or moving a
// row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Formats, ConvertRunTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return info.param.id; });

const ConvertCase kCodecs[] = {
    {"vp9_crf",
     "small",
     format(kMKV,
            [](convertConfig& s) {
              s.VideoCodec = "VP9";
              s.Quality = "Draft (CRF 28)";
            }),
     {.video = "vp9", .audio = "aac"}},
    {"av1",
     "tiny",
     format(kMP4, [](convertConfig& s) { s.VideoCodec = "AV1"; }),
     {.video = "av1", .audio = "aac", .width = 160, .height = 90}},
    {"video_copy",
     "small",
     format(kMKV, [](convertConfig& s) { s.VideoCodec = "Copy"; }),
     {.video = "h264", .audio = "aac", .width = 320}},
    {"video_copy_with_filter",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.VideoCodec = "Copy";
              // The only difference from a plain video copy, which succeeds: this setting adds a
              // filter, and ffmpeg cannot filter a stream it does not decode.
              s.InverseTelecine = true;
            }),
     {.refusal = "stream copy cannot go through a filter chain"}},
    {"lossless",
     "small",
     format(kMKV, [](convertConfig& s) { s.Quality = "Lossless"; }),
     {.video = "h264"}},
    {"manual_crf_h265",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.VideoCodec = "H.265";
              s.CRF = "35";
            }),
     {.video = "hevc"}},
    {"cbr",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.BitrateMode = "CBR";
              s.VideoBitrate = "400k";
            }),
     {.video = "h264", .audio = "aac"}},
    {"vbr_h265",
     "small",
     format(kMKV,
            [](convertConfig& s) {
              s.VideoCodec = "H.265";
              s.BitrateMode = "VBR";
              s.VideoBitrate = "300k";
            }),
     {.video = "hevc"}},
    {"vbr_vp9",
     "small",
     format(kMKV,
            [](convertConfig& s) {
              s.VideoCodec = "VP9";
              s.BitrateMode = "VBR";
              s.VideoBitrate = "300k";
            }),
     {.video = "vp9"}},
    {"yuv422p",
     "small",
     format(kMKV, [](convertConfig& s) { s.PixelFormat = "yuv422p"; }),
     {.video = "h264", .pixelFormat = "yuv422p"}},
    {"yuv444p",
     "small",
     format(kMP4, [](convertConfig& s) { s.PixelFormat = "yuv444p"; }),
     {.video = "h264", .pixelFormat = "yuv444p"}},
    {"opus_5_1",
     "small",
     format(kMKV,
            [](convertConfig& s) {
              s.AudioCodec = "Opus";
              // The source has two channels, so the expected six show that the setting reached the
              // encoder and the count was not merely carried over.
              s.AudioChannels = "5.1";
            }),
     {.video = "h264", .audio = "opus", .channels = 6}},
    {"mp3_mono",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.AudioCodec = "MP3";
              s.AudioChannels = "Mono";
              s.AudioBitrate = "128k";
            }),
     {.video = "h264", .audio = "mp3", .channels = 1}},
    {"mp3_5_1",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.AudioCodec = "MP3";
              s.AudioChannels = "5.1";
            }),
     {.refusal = "the MP3 encoder takes at most two channels"}},
    {"flac_stereo_from_mono",
     "mono",
     format(kMKV,
            [](convertConfig& s) {
              s.AudioCodec = "FLAC";
              s.AudioChannels = "Stereo";
            }),
     {.video = "h264", .audio = "flac", .channels = 2}},
    {"aac_5_1_mov",
     "small",
     format(kMOV,
            [](convertConfig& s) {
              s.AudioChannels = "5.1";
              s.AudioBitrate = "320k";
            }),
     {.video = "h264", .audio = "aac", .channels = 6}},
    {"audio_copy",
     "mono",
     format(kMP4,
            [](convertConfig& s) {
              s.AudioCodec = "Copy";
              s.AudioChannels = "5.1";  // ignored by a copy
            }),
     {.video = "h264", .audio = "aac", .channels = 1}},
    {"deinterlace",
     "interlaced",
     format(kMP4, [](convertConfig& s) { s.InverseTelecine = true; }),
     {.video = "h264", .width = 320, .height = 240, .progressive = true}},
};
INSTANTIATE_TEST_SUITE_P(Codecs, ConvertRunTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return info.param.id; });

// The source has two frames (0.2 seconds at 10 a second), so even the 4K row encodes little. At
// 16:9, a height of 720 gives a width of 160 / 90 × 720 = 1280. The NTSC and PAL sizes have no
// effect on a format that is not a DVD one, so 160x90 stays.
const ConvertCase kSizes[] = {
    {"res_720p_fps_60",
     "tiny",
     format(kMP4,
            [](convertConfig& s) {
              s.TargetResolution = "720p";
              s.FrameRate = "60";
            }),
     {.video = "h264", .width = 1280, .height = 720, .frameRate = "60/1"}},
    {"res_1080p_fps_24",
     "tiny",
     format(kMKV,
            [](convertConfig& s) {
              s.TargetResolution = "1080p";
              s.FrameRate = "24";
            }),
     {.video = "h264", .width = 1920, .height = 1080, .frameRate = "24/1"}},
    {"res_1440p",
     "tiny",
     format(kMP4, [](convertConfig& s) { s.TargetResolution = "1440p"; }),
     {.video = "h264", .width = 2560, .height = 1440}},
    {"res_4k",
     "tiny",
     format(kMP4, [](convertConfig& s) { s.TargetResolution = "4K"; }),
     {.video = "h264", .width = 3840, .height = 2160}},
    {"res_ntsc_keeps_size",
     "tiny",
     format(kMP4, [](convertConfig& s) { s.TargetResolution = "NTSC (720×480)"; }),
     {.video = "h264", .width = 160, .height = 90}},
    {"res_pal_keeps_size",
     "tiny",
     format(kMP4, [](convertConfig& s) { s.TargetResolution = "PAL (720×576)"; }),
     {.video = "h264", .width = 160, .height = 90}},
};
INSTANTIATE_TEST_SUITE_P(Sizes, ConvertRunTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return info.param.id; });

const ConvertCase kCovers[] = {
    {"cover_mp4",
     "small",
     format(kMP4, [](convertConfig& s) { s.CoverArtPath = "cover"; }),
     {.video = "h264", .audio = "aac", .videoStreams = 2, .cover = true, .coverAttached = true}},
    // This ffmpeg's QuickTime muxer writes cover pictures for the MP4 family only: a .mov
    // output silently goes without one.
    {"cover_mov_is_dropped",
     "small",
     format(kMOV, [](convertConfig& s) { s.CoverArtPath = "cover"; }),
     {.video = "h264", .audio = "aac", .videoStreams = 1}},
    {"cover_mp4_stream_copy",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.CoverArtPath = "cover";
              s.VideoCodec = "Copy";
              // With both codecs copied, the new picture has to be added without bringing in a
              // filter, which the copied video could not pass through.
              s.AudioCodec = "Copy";
            }),
     {.video = "h264", .audio = "aac", .videoStreams = 2, .cover = true, .coverAttached = true}},
    // This ffmpeg's Matroska muxer keeps the picture as a one-frame PNG track, without the
    // attached-picture mark.
    {"cover_mkv",
     "small",
     format(kMKV, [](convertConfig& s) { s.CoverArtPath = "cover"; }),
     {.video = "h264", .audio = "aac", .cover = true, .coverAttached = false}},
    {"cover_with_blur_fill_and_scale",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.CoverArtPath = "cover";
              // Scaling gives 1280x720, and the 4:3 canvas keeps that width and grows to 1280 × 3
              // / 4 = 960 lines. The cover must still measure 64x48 afterwards, which shows that
              // scaling, padding and blur touched the video alone.
              s.TargetResolution = "720p";
              s.OutputAspect = "4:3";
              s.AspectHandling = "Blur Fill";
              s.InverseTelecine = true;
            }),
     {.video = "h264",
      .width = 1280,
      .height = 960,
      .videoStreams = 2,
      .cover = true,
      .coverAttached = true}},
    // The source's own cover is left out, so the new one is the only picture.
    {"cover_replaces_the_sources_own",
     "withcover",
     format(kMP4, [](convertConfig& s) { s.CoverArtPath = "cover"; }),
     {.video = "h264",
      .audio = "aac",
      .width = 320,
      .videoStreams = 2,
      .cover = true,
      .coverAttached = true}},
    // Sound whose only video is its own cover, loaded with that cover as the setting.
    {"cover_of_sound_only_source",
     "audiocover",
     format(kMP4, [](convertConfig& s) { s.CoverArtPath = "embedded"; }),
     {.audio = "aac", .videoStreams = 1, .soundOnly = true}},
    {"cover_with_copy_and_filter",
     "small",
     format(kMP4,
            [](convertConfig& s) {
              s.CoverArtPath = "cover";
              s.VideoCodec = "Copy";
              // The new frame rate is what calls for a filter here; the cover does not change the
              // refusal. The snippet builder answers the same copy and frame rate settings by
              // re-encoding.
              s.FrameRate = "30";
            }),
     {.refusal = "stream copy cannot go through a filter chain"}},
};
INSTANTIATE_TEST_SUITE_P(Covers, ConvertRunTest, ::testing::ValuesIn(kCovers),
                         [](const auto& info) { return info.param.id; });

// Where the device exists these rows must yield the named codec; elsewhere they are skipped when
// ffmpeg's message fits deviceMissing, and any other failure still counts.
const ConvertCase kHardware[] = {
    {"nvenc_h264",
     "small",
     format(kMP4, [](convertConfig& s) { s.HardwareAccel = "nvenc"; }),
     {.needsDevice = true, .video = "h264"}},
    {"nvenc_h265",
     "small",
     format(kMKV,
            [](convertConfig& s) {
              s.HardwareAccel = "nvenc";
              s.VideoCodec = "H.265";
            }),
     {.needsDevice = true, .video = "hevc"}},
    {"qsv_h264",
     "small",
     format(kMP4, [](convertConfig& s) { s.HardwareAccel = "qsv"; }),
     {.needsDevice = true, .video = "h264"}},
    {"vaapi_decode_x264",
     "small",
     format(kMP4, [](convertConfig& s) { s.HardwareAccel = "vaapi"; }),
     {.needsDevice = true, .video = "h264"}},
    {"videotoolbox_h264",
     "small",
     format(kMP4, [](convertConfig& s) { s.HardwareAccel = "videotoolbox"; }),
     {.needsDevice = true, .video = "h264"}},
};
INSTANTIATE_TEST_SUITE_P(Hardware, ConvertRunTest, ::testing::ValuesIn(kHardware),
                         [](const auto& info) { return info.param.id; });

// Aspect modes against a wider and a narrower target. Crop keeps one side and cuts the
// other; every other mode produces the pad canvas W×H.
std::vector<ConvertCase> aspectCases() {
  struct Row {
    const char* source;
    const char* target;
    const char* mode;
    int width;
    int height;
  };
  // Sizes are the source's sides times or divided by the ratio written with six digits, then cut
  // down to even. From 1920x1080 to 4:3, Crop gives 1080 × 1.333333 = 1439.9996, hence 1438, while
  // the canvas height 1920 / 1.333333 = 1440.0004 gives 1440. From 320x180 to 21:9, Crop gives 320
  // / 2.333333 = 137.1, hence 136, and the canvas width 180 × 2.333333 = 419.99994 gives 418.
  const Row rows[] = {
      // The documented geometry: six digits of R show in the sizes.
      {"hd", "4:3", "Crop", 1438, 1080},
      {"hd", "4:3", "Letterbox", 1920, 1440},
      {"hd", "4:3", "Blur Fill", 1920, 1440},
      {"hd", "4:3", "Stretch", 1920, 1440},
      {"4x3", "16:9", "Crop", 1440, 808},
      {"4x3", "16:9", "Pillarbox", 1920, 1080},
      // 16:9 to the wider 21:9 and the narrower 9:16.
      {"small", "21:9", "Auto", 320, 136},
      {"small", "21:9", "Crop", 320, 136},
      {"small", "21:9", "Letterbox", 418, 180},
      {"small", "21:9", "Pillarbox", 418, 180},
      {"small", "21:9", "Blur Fill", 418, 180},
      {"small", "21:9", "Stretch", 418, 180},
      {"small", "9:16", "Auto", 100, 180},
      {"small", "9:16", "Crop", 100, 180},
      {"small", "9:16", "Letterbox", 320, 568},
      {"small", "9:16", "Pillarbox", 320, 568},
      {"small", "9:16", "Blur Fill", 320, 568},
      {"small", "9:16", "Stretch", 320, 568},
      {"small", "1:1", "Blur Fill", 320, 320},
  };
  std::vector<ConvertCase> cases;
  for (const Row& r : rows) {
    // Copied into strings because the function built below captures them by value and runs during
    // the test, long after this function's local rows are gone.
    const std::string target = r.target;
    const std::string mode = r.mode;
    Expect want{.video = "h264", .width = r.width, .height = r.height};
    // The other modes keep the picture's shape by cutting or filling, so only Stretch gets the
    // extra ratio check. The targets in the table are fixed ratios, so no source is passed.
    if (mode == "Stretch") {
      want.stretchRatio = resolveTargetAspect(target, nullptr);
    }
    cases.push_back({safeName(fmt::format("{}_{}_{}", r.source, target, mode)), r.source,
                     [target, mode](convertConfig& s) {
                       s.OutputAspect = target;
                       s.AspectHandling = mode;
                     },
                     want});
  }
  return cases;
}
// aspectCases() runs while the tests are registered, before any fixture is made. Its rows
// therefore hold fixture keys and not paths.
INSTANTIATE_TEST_SUITE_P(Aspect, ConvertRunTest, ::testing::ValuesIn(aspectCases()),
                         [](const auto& info) { return info.param.id; });

// ---------------------------------------------------------------------------------------
// Snippets.

struct SnippetCase {
  std::string id;
  std::string source;
  // May be null, as in the row for the WMV source, which tests the untouched start settings.
  std::function<void(convertConfig&)> change;
  // Whether the builder must choose to encode; false means that the streams are copied as they
  // are.
  bool reEncode;
  Expect want;
};

void PrintTo(const SnippetCase& c, std::ostream* os) {
  *os << c.id;
}

class SnippetRunTest : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(SnippetRunTest, OutputMatchesTheSettings) {
  const SnippetCase& c = GetParam();
  Fixtures& fx = Fixtures::Get();
  // The plain start settings, not the quick ones: nothing is switched off beforehand to make a
  // stream copy possible, so a row shows what the builder itself decides.
  convertConfig s = startConvertConfig();
  if (c.change) {
    c.change(s);
  }
  const videoSource source = fx.Source(c.source);
  if (s.CoverArtPath == "cover") {
    s.CoverArtPath = fx.Path("cover").string();
  } else if (s.CoverArtPath == "embedded") {
    s.CoverArtPath = source.EmbeddedCoverArt;
  }
  // Distinct names per row: the rows of one process share the fixture directory.
  const std::int64_t stamp = static_cast<std::int64_t>(std::hash<std::string>{}(c.id) % 100000);

  const snippetCommand cmd = buildSnippetCommand(source, s, stamp);
  // Checked on the command because the file cannot settle it: a copied and a re-encoded snippet of
  // the "small" clip may both show H.264 and AAC.
  EXPECT_EQ(cmd.ReEncode, c.reEncode);
  EXPECT_EQ(fs::path(cmd.OutputPath).parent_path(), fx.Dir());
  // The container is MP4 whatever the source was, including the .wmv clip.
  EXPECT_EQ(fs::path(cmd.OutputPath).extension(), ".mp4");
  runAndCheck(Kind::Snippet, cmd.Args, cmd.OutputPath, c.want);
}

const SnippetCase kSnippets[] = {
    {"stream_copy",
     "small",
     [](convertConfig& s) { s.InverseTelecine = true; },
     false,
     {.video = "h264", .audio = "aac", .width = 320, .height = 180, .videoStreams = 1}},
    {"scaled",
     "tiny",
     [](convertConfig& s) { s.TargetResolution = "720p"; },
     true,
     {.video = "h264", .audio = "aac", .width = 1280, .height = 720, .pixelFormat = "yuv420p"}},
    {"wmv_with_odd_name",
     "wmv",
     nullptr,
     true,
     {.video = "h264", .audio = "aac", .width = 320, .height = 240}},
    {"copy_codecs_with_fps",
     "small",
     [](convertConfig& s) {
       s.VideoCodec = "Copy";
       s.AudioCodec = "Copy";
       // The frame rate cannot be changed in a copied stream. Where the conversion with these
       // settings is refused, the snippet is expected to fall back to H.264 and AAC, so
       // `VideoCodec` and `AudioCodec` set to "Copy" do not decide the result.
       s.FrameRate = "30";
     },
     true,
     {.video = "h264", .audio = "aac", .frameRate = "30/1"}},
    {"vp9_blur_fill_narrow",
     "small",
     [](convertConfig& s) {
       s.VideoCodec = "VP9";
       s.OutputAspect = "9:16";
       // Into the narrower 9:16 the width of 320 is kept and the canvas grows to 320 / 0.5625 =
       // 568.9 lines, cut to the even 568.
       s.AspectHandling = "Blur Fill";
       s.AudioCodec = "Opus";
       s.AudioChannels = "Mono";
     },
     true,
     {.video = "vp9", .audio = "opus", .width = 320, .height = 568, .channels = 1}},
    {"h265_crop_5_1",
     "small",
     [](convertConfig& s) {
       s.VideoCodec = "H.265";
       s.OutputAspect = "4:3";
       // 180 × 1.333333 is 239.99994, which is cut to the even 238 and not to 240.
       s.AspectHandling = "Crop";
       s.AudioChannels = "5.1";
     },
     true,
     {.video = "hevc", .audio = "aac", .width = 238, .height = 180, .channels = 6}},
    {"cover_stream_copy",
     "small",
     [](convertConfig& s) { s.CoverArtPath = "cover"; },
     false,
     {.video = "h264", .audio = "aac", .videoStreams = 2, .cover = true, .coverAttached = true}},
    {"cover_with_stretch",
     "small",
     [](convertConfig& s) {
       s.CoverArtPath = "cover";
       s.OutputAspect = "21:9";
       // Stretching filters the video, so this snippet must re-encode, unlike the plain cover row
       // above. The cover is still expected untouched at 64x48.
       s.AspectHandling = "Stretch";
     },
     true,
     {.video = "h264",
      .width = 418,
      .height = 180,
      .stretchRatio = 21.0 / 9.0,
      .videoStreams = 2,
      .cover = true,
      .coverAttached = true}},
    {"cover_replaces_the_sources_own",
     "withcover",
     [](convertConfig& s) { s.CoverArtPath = "cover"; },
     false,
     {.video = "h264", .audio = "aac", .videoStreams = 2, .cover = true, .coverAttached = true}},
    {"cover_of_sound_only_source",
     "audiocover",
     [](convertConfig& s) { s.CoverArtPath = "embedded"; },
     false,
     {.audio = "aac", .videoStreams = 1, .soundOnly = true}},
};
INSTANTIATE_TEST_SUITE_P(Snippets, SnippetRunTest, ::testing::ValuesIn(kSnippets),
                         [](const auto& info) { return info.param.id; });

TEST(SnippetOverwriteTest, AnExistingOutputIsNotReplaced) {
  Fixtures& fx = Fixtures::Get();
  const snippetCommand cmd =
      buildSnippetCommand(fx.Source("small"), startConvertConfig(), 1700000000);
  // Put in place before ffmpeg runs, under the name the command is about to write to.
  testing::WriteFile(cmd.OutputPath, "earlier snippet");

  std::vector<std::string> argv = {"ffmpeg"};
  argv.insert(argv.end(), cmd.Args.begin(), cmd.Args.end());
  // Both checks are needed: the exit code shows that ffmpeg reported the clash, and the content
  // shows that the earlier file was not truncated first.
  EXPECT_NE(testing::RunProgram(argv).exitCode, 0);
  EXPECT_EQ(testing::ReadFile(cmd.OutputPath), "earlier snippet");
}

// Relative names that begin with "-" reach ffmpeg as "./-…" and work as files.
TEST(DashNamesTest, RelativePathsBeginningWithADashAreFiles) {
  Fixtures& fx = Fixtures::Get();
  // The copies lie in the fixture directory, and the runs below use it as their working directory,
  // so the bare names resolve there and nowhere else.
  fs::copy_file(fx.Path("small"), fx.Dir() / "-dash clip.mp4");
  fs::copy_file(fx.Path("cover"), fx.Dir() / "-cover.png");
  // Size, duration and sound codec stay those of the "small" clip, which the copy shares; only the
  // path and the shown name are replaced.
  videoSource source = fx.Source("small");
  source.Path = "-dash clip.mp4";
  source.DisplayName = source.Path;

  convertConfig s = quickSettings();
  s.OutputBase = "-dash out";
  s.CoverArtPath = "-cover.png";
  // The new size forces a filter, so the snippet below has to re-encode as well, and the cover
  // name is passed in both commands.
  s.TargetResolution = "720p";
  const convertInputs in = directConvertInputs(s, source);
  // The planned output path keeps its bare name; the leading "./" belongs in ffmpeg's arguments
  // alone. Without it ffmpeg would read "-dash out.mp4" as an option.
  ASSERT_EQ(in.OutputPath, "-dash out.mp4");
  runAndCheck(Kind::Conversion, buildConvertArgs(s, in), in.OutputPath,
              {.video = "h264", .width = 1280, .height = 720, .cover = true, .coverAttached = true},
              fx.Dir());

  const snippetCommand cmd = buildSnippetCommand(source, s, 7);
  // The name is the source's stem, "-snippet-", the stamp given above (7) and ".mp4". As the
  // source path has no directory, the output has none either, so runAndCheck needs the working
  // directory to find it.
  ASSERT_EQ(cmd.OutputPath, "-dash clip-snippet-7.mp4");
  runAndCheck(Kind::Snippet, cmd.Args, cmd.OutputPath,
              {.video = "h264", .width = 1280, .height = 720, .cover = true, .coverAttached = true},
              fx.Dir());
}

}  // namespace
}  // namespace reelcraft
