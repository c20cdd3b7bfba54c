/*
 * Checks the ffmpeg argument lists, start times and file names of snippets by comparing them with
 * expected text. A source made by sourceAt and a changed copy of the start settings go into
 * buildSnippetCommand, whose result carries the arguments, the output path, the inputs and whether
 * the video is encoded again. The naming and start time tests cover the two helpers whose results
 * show up inside those commands. The remaining tests pin what a build logs and how paths that
 * begin with a dash are passed.
 */
#include "core/convert/snippet_args.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/ratio_filters.h"
#include "log_capture.h"

namespace reelcraft {
namespace {

// A fixed stamp in place of the clock, so that each expected name can be written out as
// "-snippet-1700000000".
constexpr std::int64_t kNow = 1700000000;

// The defaults give a 30 second 1920x1080 source, whose snippet starts at 5.00. Passing 0 for both
// width and height makes a source without a known picture size, which the sound file case relies
// on too.
videoSource sourceAt(const std::string& path, double duration = 30, std::int64_t w = 1920,
                     std::int64_t h = 1080) {
  videoSource s;
  s.Path = path;
  // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
  // display name.
  s.DisplayName = path.substr(path.rfind('/') + 1);
  s.Duration = duration;
  s.Width = w;
  s.Height = h;
  return s;
}

// Only the last extension goes, so a.b.c.mp4 keeps "a.b.c", and the result ends in .mp4 whatever
// the source was. The path is also normalized: "/v//x/../clip.mp4" lands in /v.
TEST(SnippetNamingTest, BesideTheSourceWithoutItsExtension) {
  const struct {
    const char* path;
    const char* output;
  } cases[] = {
      {"/v/My Clip.mkv", "/v/My Clip-snippet-1700000000.mp4"},
      {"/v/clip", "/v/clip-snippet-1700000000.mp4"},
      {"/v/a.b.c.mp4", "/v/a.b.c-snippet-1700000000.mp4"},
      {"clip.mp4", "clip-snippet-1700000000.mp4"},
      {"/v//x/../clip.mp4", "/v/clip-snippet-1700000000.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snippetOutputPath(sourceAt(c.path), kNow), c.output) << c.path;
  }
}

// The start is half the duration less 10, with two decimals and never below zero: 21.5 / 2 - 10 =
// 0.75, while 5 would give -7.5 and becomes 0.00. NaN and negative durations also give 0.00, so no
// unusable number reaches -ss.
TEST(SnippetNamingTest, StartsTenSecondsBeforeTheMiddle) {
  const struct {
    double duration;
    const char* start;
  } cases[] = {{60, "20.00"}, {30, "5.00"},   {20, "0.00"},           {5, "0.00"},
               {0, "0.00"},   {21.5, "0.75"}, {std::nan(""), "0.00"}, {-4, "0.00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(snippetStart(c.duration), c.start) << c.duration;
  }
}

// One row of the table: `change` edits fresh start settings and may be null to keep them, and
// `expected` is the argument list joined into one line.
struct SnippetCase {
  const char* name;
  videoSource source;
  std::function<void(convertConfig&)> change;
  std::string expected;
  bool reEncode;
};

// In these rows a video filter or a .WMV source leads to a re-encode, and otherwise the streams
// are copied. The order of the arguments is pinned too, because ffmpeg applies options to the file
// that follows them: -ss stands before -i and so seeks in the input.
TEST(SnippetCommandTest, ArgumentLists) {
  // Each source is named /v/clip with some extension, so all rows share this ending.
  const std::string out = " -t 20 /v/clip-snippet-1700000000.mp4";
  const videoSource clip = sourceAt("/v/clip.mp4");
  const std::vector<SnippetCase> cases = {
      {"start settings: stream copy, deinterlacing ignored", clip,
       [](convertConfig& s) { s.InverseTelecine = true; },
       "-ss 5.00 -i /v/clip.mp4 -c:v copy -c:a copy" + out, false},
      {"720p re-encodes with the fast preset", clip,
       [](convertConfig& s) { s.TargetResolution = "720p"; },
       "-ss 5.00 -i /v/clip.mp4 -vf scale=-2:720 -c:v libx264 -crf 23 -preset veryfast "
       "-pix_fmt yuv420p -c:a aac -b:a 192k" +
           out,
       true},
      {"WMV re-encodes without filters", sourceAt("/v/clip.WMV", 60), nullptr,
       "-ss 20.00 -i /v/clip.WMV -c:v libx264 -crf 23 -preset veryfast -pix_fmt yuv420p "
       "-c:a aac -b:a 192k" +
           out,
       true},
      {"copy codecs with a filter become libx264 and aac", clip,
       [](convertConfig& s) {
         // A copied stream is never decoded and so cannot be filtered, and the frame rate needs
         // fps=30. The quality label still counts, giving -crf 18.
         s.VideoCodec = "Copy";
         s.AudioCodec = "Copy";
         s.FrameRate = "30";
         s.Quality = "High (CRF 18)";
         s.EncoderPreset = "slow";  // not used: the snippet is always quick
       },
       "-ss 5.00 -i /v/clip.mp4 -vf fps=30 -c:v libx264 -crf 18 -preset veryfast "
       "-pix_fmt yuv420p -c:a aac -b:a 192k" +
           out,
       true},
      {"ProRes with a filter becomes libx264: a snippet is an MP4", clip,
       [](convertConfig& s) {
         s.VideoCodec = "ProRes";
         s.FrameRate = "24";
       },
       "-ss 5.00 -i /v/clip.mp4 -vf fps=24 -c:v libx264 -crf 23 -preset veryfast "
       "-pix_fmt yuv420p -c:a aac -b:a 192k" +
           out,
       true},
      {"VP9 gets no crf or preset", clip,
       [](convertConfig& s) {
         s.VideoCodec = "VP9";
         s.TargetResolution = "1080p";
         // An empty pixel format leaves out -pix_fmt altogether.
         s.PixelFormat = "";
       },
       "-ss 5.00 -i /v/clip.mp4 -vf scale=-2:1080 -c:v libvpx-vp9 -c:a aac -b:a 192k" + out, true},
      {"nvenc, manual CRF ignored, FLAC without bit rate, 5.1", clip,
       [](convertConfig& s) {
         // The hardware choice turns the start codec into h264_nvenc, and neither -crf nor -preset
         // follows it. The 4:3 target differs from the 16:9 source, so the crop filter comes in,
         // followed by setsar=1.
         s.HardwareAccel = "nvenc";
         s.CRF = "30";
         s.AudioCodec = "FLAC";
         s.AudioChannels = "5.1";
         s.OutputAspect = "4:3";
         s.AspectHandling = "Crop";
       },
       "-ss 5.00 -i /v/clip.mp4 -vf " + aspectFilters("Crop", 4.0 / 3.0)[0] +
           ",setsar=1 -c:v h264_nvenc -pix_fmt yuv420p -c:a flac -ac 6" + out,
       true},
      {"H.265 with a manual CRF, Opus mono", clip,
       [](convertConfig& s) {
         s.VideoCodec = "H.265";
         // The manual value wins over the 23 that the start quality gives in other rows.
         s.CRF = "30";
         s.AudioCodec = "Opus";
         s.AudioChannels = "Mono";
         // An empty bit rate drops -b:a and leaves the encoder its own default.
         s.AudioBitrate = "";
         s.FrameRate = "24";
       },
       "-ss 5.00 -i /v/clip.mp4 -vf fps=24 -c:v libx265 -crf 30 -preset veryfast "
       "-pix_fmt yuv420p -c:a libopus -ac 1" +
           out,
       true},
      {"cover art with stream copy", clip, [](convertConfig& s) { s.CoverArtPath = "/tmp/c.png"; },
       "-ss 5.00 -i /v/clip.mp4 -i /tmp/c.png -map 0:V? -map 0:a? -map 1:v -c:v:0 copy "
       "-c:v:1 png -c:a copy -disposition:v:1 attached_pic" +
           out,
       false},
      {"cover art with a filter bound to the video", clip,
       [](convertConfig& s) {
         // The cover is a second video stream in the output. A plain -vf would scale it as well,
         // so the filter is bound to v:0 and the cover gets its own codec as v:1.
         s.CoverArtPath = "/tmp/c.png";
         s.TargetResolution = "4K";
         s.AudioChannels = "Stereo";
       },
       "-ss 5.00 -i /v/clip.mp4 -i /tmp/c.png -filter:v:0 scale=-2:2160 -map 0:V? -map 0:a? "
       "-map 1:v -c:v libx264 -crf 23 -preset veryfast -pix_fmt yuv420p -c:v:1 png -c:a aac "
       "-b:a 192k -ac 2 -disposition:v:1 attached_pic" +
           out,
       true},
      {"cover art of a sound file: a stream copy with the cover as the only video",
       sourceAt("/v/clip.m4a", 30, 0, 0),
       [](convertConfig& s) {
         // With no picture in the source the 720p scale is dropped and nothing is encoded again
         // except the cover, which moves from v:1 to v:0.
         s.CoverArtPath = "/tmp/c.png";
         s.TargetResolution = "720p";
       },
       "-ss 5.00 -i /v/clip.m4a -i /tmp/c.png -map 0:V? -map 0:a? -map 1:v -c:v:0 png "
       "-c:a copy -disposition:v:0 attached_pic" +
           out,
       false},
      {"source of unknown size: no aspect filters", sourceAt("/v/clip.mp4", 0, 0, 0),
       [](convertConfig& s) { s.OutputAspect = "4:3"; },
       "-ss 0.00 -i /v/clip.mp4 -c:v copy -c:a copy" + out, false},
  };
  for (const SnippetCase& c : cases) {
    // Built anew for each row, so one row's changes cannot leak into the next.
    convertConfig s = startConvertConfig();
    // Calling an empty std::function throws, and the WMV row has none.
    if (c.change) {
      c.change(s);
    }
    const snippetCommand cmd = buildSnippetCommand(c.source, s, kNow);
    EXPECT_EQ(commandLineText(cmd.Args), c.expected) << c.name;
    EXPECT_EQ(cmd.ReEncode, c.reEncode) << c.name;
    EXPECT_EQ(cmd.OutputPath, "/v/clip-snippet-1700000000.mp4") << c.name;
  }
}

// Building logs the cover steps only: the command is logged by the run that starts it, as it
// is given to ffmpeg (with "-y" and the staged file).
TEST(SnippetCommandTest, LogsEachCoverStepAndNoCommand) {
  convertConfig s = startConvertConfig();
  const videoSource clip = sourceAt("/v/clip.mp4");
  {
    // Each capture has its own block, which keeps the first build's lines out of the second list.
    // Whole lists are compared, so an extra line such as the command would fail the test.
    testing::LogCapture log;
    s.CoverArtPath = "/tmp/c.png";
    buildSnippetCommand(clip, s, kNow);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[FFMPEG] snippet: CoverArtPath=/tmp/c.png hasCoverArt=true",
                               "[FFMPEG] snippet: added cover art input /tmp/c.png",
                               "[FFMPEG] snippet: mapped video, audio, and cover art",
                               "[FFMPEG] snippet: set cover art codec to PNG",
                               "[FFMPEG] snippet: set cover art disposition",
                           }));
  }
  {
    testing::LogCapture log;
    s.CoverArtPath = "";
    buildSnippetCommand(clip, s, kNow);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[FFMPEG] snippet: CoverArtPath= hasCoverArt=false",
                           }));
  }
}

// ffmpeg reads an argument with a leading dash as an option, so such relative paths are passed
// with "./" in front.
TEST(SnippetCommandTest, FilePathsCannotBecomeOptions) {
  convertConfig s = startConvertConfig();
  s.CoverArtPath = "-c.png";
  const snippetCommand cmd = buildSnippetCommand(sourceAt("-clip.mp4"), s, kNow);
  EXPECT_EQ(cmd.OutputPath, "-clip-snippet-1700000000.mp4");
  // The list begins -ss, start, -i, source, -i, cover, which puts the two paths at 3 and 5.
  EXPECT_EQ(cmd.Args[3], "./-clip.mp4");
  EXPECT_EQ(cmd.Args[5], "./-c.png");
  EXPECT_EQ(cmd.Args.back(), "./-clip-snippet-1700000000.mp4");
  // The files the run checks the output against are named as they are, not as ffmpeg's.
  EXPECT_EQ(cmd.Inputs, (std::vector<std::string>{"-clip.mp4", "-c.png"}));
}

}  // namespace
}  // namespace reelcraft
