/*
 * Feeds JSON text to decodeProbeOutput and checks the probeDocument or the error that comes back.
 * The text takes the place of ffprobe's output, so no media file is needed; it is either a
 * captured document, read by document(), or a literal in the test. A good result has two parts:
 * the fields of source, and coverStreams, which lists the picture streams without extracting them.
 * A bad value anywhere gives an error instead of a partly filled result.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "test_support.h"

namespace reelcraft {
namespace {

// Starts from the source directory rather than the working directory, so the data is found
// wherever the test program is run from.
std::string document(const std::string& name) {
  return testing::ReadFile(std::string(REELCRAFT_SOURCE_DIR) + "/tests/data/probe/" + name);
}

// Everything the decoder fills in, for one captured document.
struct decoded {
  // The rows of CapturedDocuments fill this struct by position, so the order of the members is
  // part of the table. Swapping two neighbours of one type, such as VideoCodec and AudioCodec,
  // would still compile and compare the wrong values. Zero and empty mean that the document gave
  // nothing usable for the field.
  std::string Format;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  double Duration = 0;
  std::string VideoCodec;
  std::string AudioCodec;
  std::int64_t Bitrate = 0;
  double FrameRate = 0;
  std::string PixelFormat;
  std::int64_t AudioRate = 0;
  std::int64_t Channels = 0;
  std::string FieldOrder;
  // Stream numbers as the document's "index" key gives them, in document order; compared with
  // coverStreams as a whole, so an extra or missing entry fails too.
  std::vector<std::int64_t> covers;
};

TEST(DecodeProbeOutputTest, CapturedDocuments) {
  const struct {
    const char* file;
    decoded want;
  } cases[] = {
      {"h264_aac_1080p.json",
       {"QuickTime / MOV",
        1920,
        1080,
        0.08,
        "h264",
        "aac",
        15743600,
        25,
        "yuv420p",
        48000,
        2,
        "progressive",
        {}}},
      // The picture comes first; every video field is the real video's.
      {"cover_first.json",
       {"QuickTime / MOV",
        320,
        240,
        0.2002,
        "h264",
        "aac",
        1163223,
        30000.0 / 1001,
        "yuv420p",
        48000,
        2,
        "progressive",
        {0}}},
      {"two_covers.json",
       {"QuickTime / MOV",
        320,
        240,
        0.2,
        "h264",
        "aac",
        1074960,
        25,
        "yuv420p",
        44100,
        1,
        "progressive",
        {0, 1}}},
      {"audio_only.json",
       {"QuickTime / MOV", 0, 0, 0.3, "", "aac", 160613, 0, "", 44100, 2, "", {}}},
      // Container duration and bit rate "N/A": the stream's duration stands.
      {"na_duration.json",
       {"Matroska / WebM",
        640,
        360,
        12.5,
        "vp9",
        "opus",
        0,
        24,
        "yuv420p",
        48000,
        2,
        "progressive",
        {}}},
      // Blank long name, 0/0 frame rate, a stream duration of 0 keeping the container's.
      {"blank_format_zero_rate.json",
       {"mov,mp4", 720, 480, 42, "mjpeg", "", 0, 0, "yuvj422p", 0, 0, "unknown", {}}},
      // No bit rate on the container or the main video; the cover's is not taken, the next
      // real video stream's is, and that stream gives nothing else.
      {"later_stream_bitrate.json",
       {"Matroska / WebM",
        1280,
        720,
        10,
        "hevc",
        "ac3",
        800000,
        50,
        "yuv420p10le",
        48000,
        6,
        "progressive",
        {3}}},
      {"null_values.json", {"--", 0, 0, 0, "", "", 0, 0, "", 0, 0, "", {}}},
      // An unnamed first audio stream lets the next one in; later ones are ignored.
      {"audio_streams.json",
       {"Matroska / WebM", 0, 0, 3.5, "", "aac", 96000, 0, "", 44100, 1, "", {}}},
      // Numbers that do not parse keep the field's earlier value.
      {"unparsable_numbers.json",
       {"mpeg", 0, 0, 0, "mpeg2video", "mp2", 2500000, 0, "", 0, 0, "", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Expected<probeDocument> doc = decodeProbeOutput(document(c.file), "/media/x.mp4");
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    const videoSource& s = doc->source;
    const decoded& w = c.want;
    EXPECT_EQ(s.Format, w.Format);
    EXPECT_EQ(s.Width, w.Width);
    EXPECT_EQ(s.Height, w.Height);
    // Compares within a few units of rounding, which a rate such as 30000.0 / 1001 (about 29.97)
    // needs because it has no exact binary form.
    EXPECT_DOUBLE_EQ(s.Duration, w.Duration);
    EXPECT_EQ(s.VideoCodec, w.VideoCodec);
    EXPECT_EQ(s.AudioCodec, w.AudioCodec);
    EXPECT_EQ(s.Bitrate, w.Bitrate);
    EXPECT_DOUBLE_EQ(s.FrameRate, w.FrameRate);
    EXPECT_EQ(s.PixelFormat, w.PixelFormat);
    EXPECT_EQ(s.AudioRate, w.AudioRate);
    EXPECT_EQ(s.Channels, w.Channels);
    EXPECT_EQ(s.FieldOrder, w.FieldOrder);
    EXPECT_EQ(doc->coverStreams, w.covers);
    // Decoding only reports which streams hold pictures. Even the rows with covers must leave
    // these two empty, since no image file exists at this point.
    EXPECT_TRUE(s.PreviewFrames.empty());
    EXPECT_TRUE(s.EmbeddedCoverArt.empty());
  }
}

// An empty object is a valid document: with neither "format" nor "streams" it still decodes, and
// Format falls back to "--". Path is kept exactly as passed, trailing slash included, while
// DisplayName is its last element: "/media/dir/" gives "dir", the root gives itself and an empty
// path gives ".".
TEST(DecodeProbeOutputTest, PathAndDisplayName) {
  const struct {
    const char* path;
    const char* displayName;
  } cases[] = {
      {"/media/holiday clip.mkv", "holiday clip.mkv"},
      {"clip.mp4", "clip.mp4"},
      {"-dash.mp4", "-dash.mp4"},
      {"/media/dir/", "dir"},
      {"/", "/"},
      {"", "."},
  };
  for (const auto& c : cases) {
    const Expected<probeDocument> doc = decodeProbeOutput("{}", c.path);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ(doc->source.Path, c.path);
    EXPECT_EQ(doc->source.DisplayName, c.displayName) << c.path;
    EXPECT_EQ(doc->source.Format, "--");
  }
}

// Each error names the place of the bad value, with keys joined by dots and array positions in
// brackets, so streams[1].codec_type is the second stream's. The index 18446744073709551615 is
// 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807, and must be refused rather
// than wrapped to -1.
TEST(DecodeProbeOutputTest, WrongTypesAndBadJsonFailTheWholeDocument) {
  const struct {
    const char* file;  // a document in tests/data/probe, or nullptr for `text`
    const char* text;
    const char* error;  // part of the error text
  } cases[] = {
      {"wrong_type_width.json", nullptr, "streams[0].width: type must be number, but is string"},
      {"wrong_type_duration.json", nullptr, "format.duration: type must be string, but is number"},
      {"wrong_type_attached_pic.json", nullptr,
       "streams[0].disposition.attached_pic: type must be number, but is string"},
      {"wrong_type_streams.json", nullptr, "streams: type must be array, but is object"},
      // Read but unused keys are checked as well, and so are keys of streams that do not use
      // them.
      {"wrong_type_filename.json", nullptr, "format.filename: type must be string, but is number"},
      {"wrong_type_audio_width.json", nullptr,
       "streams[0].width: type must be number, but is boolean"},
      {"fractional_width.json", nullptr, "streams[0].width: number 1920.5 is not a 64-bit integer"},
      {"top_level_array.json", nullptr, "type must be object, but is array"},
      {"truncated.json", nullptr, "parse error"},
      {nullptr, "", "parse error"},
      {nullptr, "not json", "parse error"},
      {nullptr, R"({"format": {"bit_rate": 128000}})", "format.bit_rate: type must be string"},
      {nullptr, R"({"format": "mp4"})", "format: type must be object, but is string"},
      {nullptr, R"({"streams": ["video"]})", "streams[0]: type must be object, but is string"},
      {nullptr, R"({"streams": [{"disposition": 1}]})",
       "streams[0].disposition: type must be object"},
      {nullptr, R"({"streams": [{"index": 18446744073709551615}]})", "streams[0].index: number"},
      {nullptr, R"({"streams": [{}, {"codec_type": ["video"]}]})",
       "streams[1].codec_type: type must be string, but is array"},
  };
  for (const auto& c : cases) {
    // Exactly one of file and text is set in a row. Only the chosen branch is turned into a
    // std::string, so the null one is never read.
    const std::string text = c.file != nullptr ? document(c.file) : c.text;
    const Expected<probeDocument> doc = decodeProbeOutput(text, "/media/x.mp4");
    ASSERT_FALSE(doc.ok()) << (c.file != nullptr ? c.file : c.text);
    // Looks for a part of the message, because the rest of a parse error is detail that the table
    // does not pin down.
    EXPECT_NE(doc.error().message.find(c.error), std::string::npos)
        << "got: " << doc.error().message << "\nwant: " << c.error;
  }
}

// JSON has one number type, so 1.92e3 is as good a width as 1920, and an attached_pic of 1.0 marks
// a picture just as 1 does. Only a value with a real fraction, like the 1920.5 in the test above,
// is refused.
TEST(DecodeProbeOutputTest, IntegralNumbersOfAnyFormCount) {
  const Expected<probeDocument> doc = decodeProbeOutput(
      R"({"streams": [{"index": 4.0, "codec_type": "video", "width": 1.92e3, "height": 1080,
                       "disposition": {"attached_pic": 0}},
                      {"index": 5, "codec_type": "video", "disposition": {"attached_pic": 1.0}}]})",
      "x.mp4");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  EXPECT_EQ(doc->source.Width, 1920);
  // The picture is at position 1 of the array but carries index 5; the index is what counts.
  EXPECT_EQ(doc->coverStreams, std::vector<std::int64_t>{5});
}

}  // namespace
}  // namespace reelcraft
