/*
 * Pins down how conversion settings and a job's inputs become an ffmpeg argument list. Most cases
 * start from the default settings, change a few fields, pair them with queued or direct inputs and
 * compare the finished command with text written out by hand. Later tests call the filter builder
 * and the codec lookups directly, check how paths starting with a dash are passed on, and check
 * which builds write log lines. The order of arguments counts throughout, because ffmpeg applies
 * options to the input or output that follows them.
 */
#include "core/convert/convert_args.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/ratio_filters.h"
#include "log_capture.h"

namespace reelcraft {
namespace {

using Settings = std::function<void(convertConfig&)>;

// Starts from fresh default settings on each call, so one case cannot affect another. Calling an
// empty std::function throws, hence the test before the call: passing nullptr means "no change".
convertConfig settingsWith(const Settings& change) {
  convertConfig s = startConvertConfig();
  // Turned off before the change runs, so yadif shows up in an expected command only if the case
  // switches it on again.
  s.InverseTelecine = false;
  if (change) {
    change(s);
  }
  return s;
}

// The DVD flag is handed over as part of the job and is not worked out here from the format, so a
// case must keep it in step with the format it selects.
convertInputs queued(std::string source, std::int64_t w, std::int64_t h, std::string output,
                     bool dvd) {
  return {.SourcePath = std::move(source),
          .SourceWidth = w,
          .SourceHeight = h,
          .OutputPath = std::move(output),
          .DVDRules = dvd,
          .Origin = convertOrigin::Queued};
}

// Reuses the queued inputs and then switches the origin. DVD rules stay off, so a direct DVD case
// has to set them itself. The default frame of 1920x1080 is exactly 16:9, which means a 16:9
// target needs no aspect filters.
convertInputs direct(std::string source, std::string output, std::int64_t w = 1920,
                     std::int64_t h = 1080) {
  convertInputs in = queued(std::move(source), w, h, std::move(output), false);
  in.Origin = convertOrigin::Direct;
  return in;
}

// Four arguments, at positions 0 to 3. With no hardware decoding, the first -i is therefore at
// position 4, which the path test below relies on.
const std::string kHead = "-y -hide_banner -loglevel error";
// Comes directly before the output path, which has to be the last argument. Progress goes to
// standard output through pipe:1.
const std::string kTail = "-progress pipe:1 -nostats";
// Holds for software H.264 with default settings. Cases with another encoder, rate mode or preset
// spell out their video arguments, since parts of this text drop out or change there.
const std::string kStartVideo = "-c:v libx264 -crf 23 -preset medium -pix_fmt yuv420p";
const std::string kStartAudio = "-c:a aac -b:a 192k";

// One row of the table: the change to the defaults, the job, and the whole command joined into one
// text. Comparing the whole text also catches an argument that is added, lost or moved.
struct ArgsCase {
  const char* name;
  Settings change;
  convertInputs inputs;
  std::string expected;
};

TEST(BuildConvertArgsTest, ArgumentLists) {
  // The lookups are dereferenced without a check, so these labels must match entries of the format
  // table exactly. The lambdas below capture copies of the results.
  const auto ntsc = *findFormatOption("DVD-NTSC (MPEG-2)");
  const auto pal = *findFormatOption("DVD-PAL (MPEG-2)");
  const auto mkv = *findFormatOption("MKV (H.265)");
  const std::vector<ArgsCase> cases = {
      {"start settings, deinterlacing on", [](convertConfig& s) { s.InverseTelecine = true; },
       direct("/v/in.avi", "/v/in-convert.mp4"),
       kHead + " -i /v/in.avi -vf yadif " + kStartVideo + " " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/in-convert.mp4"},
      {"nvenc decodes with cuda, no crf or preset",
       [](convertConfig& s) { s.HardwareAccel = "nvenc"; }, direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -hwaccel cuda -i /v/in.avi -c:v h264_nvenc -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"vaapi decodes but encodes in software", [](convertConfig& s) { s.HardwareAccel = "vaapi"; },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -hwaccel vaapi -i /v/in.avi " + kStartVideo + " " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"qsv H.265",
       [mkv](convertConfig& s) {
         // The hardware family affects both ends: it adds -hwaccel qsv before the input and picks
         // hevc_qsv as the encoder. No -crf or -preset follows, and the MKV format gets no fast
         // start flag.
         s.HardwareAccel = "qsv";
         s.VideoCodec = "H.265";
         s.SelectedFormat = mkv;
       },
       direct("/v/in.avi", "/v/o.mkv"),
       kHead + " -hwaccel qsv -i /v/in.avi -c:v hevc_qsv -pix_fmt yuv420p " + kStartAudio + " " +
           kTail + " /v/o.mkv"},
      {"videotoolbox H.264", [](convertConfig& s) { s.HardwareAccel = "videotoolbox"; },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -hwaccel videotoolbox -i /v/in.avi -c:v h264_videotoolbox -pix_fmt yuv420p " +
           kStartAudio + " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"unknown hardware family adds nothing", [](convertConfig& s) { s.HardwareAccel = "opencl"; },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"queued NTSC DVD, 16:9 source and target",
       [ntsc](convertConfig& s) {
         // Under DVD rules the format decides the frame, the rates and the codecs. The 1920x1080
         // source already has the 16:9 target shape, so no crop or bars are added and setdar=16/9
         // just records the display shape of the 720x480 frame.
         s.SelectedFormat = ntsc;
         s.InverseTelecine = true;
         s.TargetResolution = "NTSC (720×480)";
         // A request for 30 becomes the exact NTSC rate 30000/1001, about 29.97 frames per second.
         s.FrameRate = "30";
         s.OutputAspect = "16:9";
         s.VideoCodec = "Copy";  // the DVD rules override even stream copy
         s.AudioCodec = "Copy";
         // Hardware still helps with decoding (-hwaccel cuda), but the encoder stays mpeg2video.
         s.HardwareAccel = "nvenc";
       },
       queued("/v/in.mkv", 1920, 1080, "/v/in.mpg", true),
       kHead +
           " -hwaccel cuda -i /v/in.mkv -vf yadif,scale=720:480,setdar=16/9,fps=30000/1001"
           " -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 15 -pix_fmt yuv420p"
           " -c:a ac3 -b:a 192k -ar 48000 -ac 2 -map 0:V:0 -map 0:a:0 -f dvd " +
           kTail + " /v/in.mpg"},
      {"queued PAL DVD",
       [pal](convertConfig& s) {
         // The source measures 720/576 = 1.25. That is about 0.08 from 4:3 and about 0.53 from
         // 16:9, so 4:3 is chosen.
         s.SelectedFormat = pal;
         s.FrameRate = "25";
         // DVD rules override this with stereo: the command has -ac 2, not -ac 6.
         s.AudioChannels = "5.1";
         // Constant rate mode has no effect here either. No -minrate appears, and the rates are
         // the same as in the next PAL case, which leaves the mode alone.
         s.BitrateMode = "CBR";
       },
       queued("/v/in.mkv", 720, 576, "/v/in.mpg", true),
       // "Source" follows the 5:4 frame to the nearest DVD aspect, 4:3, and "Auto" keeps the
       // whole picture there, between bars.
       kHead + " -i /v/in.mkv -vf " + joinFilters(aspectFilters("Pillarbox", 4.0 / 3.0)) +
           ",scale=720:576,setdar=4/3,fps=25 -c:v mpeg2video -b:v 8000k -maxrate 9500k "
           "-bufsize 2228k -g 12 -pix_fmt yuv420p -c:a ac3 -b:a 192k -ar 48000 -ac 2"
           " -map 0:V:0 -map 0:a:0 -f dvd " +
           kTail + " /v/in.mpg"},
      {"queued PAL DVD at 4:3 from a vertical source, letterboxed",
       [pal](convertConfig& s) {
         // The vertical source is 1080/1920 = 0.5625 wide for each unit of height, far from 4:3,
         // so bars are needed. They are added before the scale to 720x576, and the requested 60
         // frames per second become 25.
         s.SelectedFormat = pal;
         s.OutputAspect = "4:3";
         s.AspectHandling = "Letterbox";
         s.TargetResolution = "1080p";  // the standard fixes the frame
         s.FrameRate = "60";
       },
       queued("/v/in.mkv", 1080, 1920, "/v/in.mpg", true),
       kHead + " -i /v/in.mkv -vf " + joinFilters(aspectFilters("Letterbox", 4.0 / 3.0)) +
           ",scale=720:576,setdar=4/3,fps=25 -c:v mpeg2video -b:v 8000k -maxrate 9500k "
           "-bufsize 2228k -g 12 -pix_fmt yuv420p -c:a ac3 -b:a 192k -ar 48000 -ac 2"
           " -map 0:V:0 -map 0:a:0 -f dvd " +
           kTail + " /v/in.mpg"},
      {"DVD record naming no standard keeps the encoder's rates",
       [](convertConfig& s) {
         // The DVD flag alone is enough for mpeg2video, AC-3 stereo, the stream maps and -f dvd.
         // Scale, setdar, fps and the bit rates depend on a recognised standard, so they are
         // missing here.
         s.SelectedFormat = {"Custom", ".mpg", ""};
       },
       queued("/v/in.mkv", 720, 576, "/v/in.mpg", true),
       kHead +
           " -i /v/in.mkv -c:v mpeg2video -pix_fmt yuv420p -c:a ac3 -b:a 192k -ar 48000 -ac 2"
           " -map 0:V:0 -map 0:a:0 -f dvd " +
           kTail + " /v/in.mpg"},
      {"direct DVD of a silent source with a cover: a silent track, no cover",
       [ntsc](convertConfig& s) {
         s.SelectedFormat = ntsc;
         s.OutputAspect = "4:3";
         // Ignored for a DVD: the expected command has neither the image as an input nor a map for
         // it.
         s.CoverArtPath = "/tmp/c.png";
       },
       [] {
         // 640x480 is exactly 4:3 and equals the target, so no aspect filters come before the
         // scale.
         convertInputs in = direct("/v/in.mkv", "/v/in.mpg", 640, 480);
         in.DVDRules = true;
         // Without source audio, an anullsrc input is added as input 1 and mapped as 1:a:0. That
         // generator never ends by itself, so -shortest is needed to stop the output when the
         // video does.
         in.SourceHasAudio = false;
         return in;
       }(),
       kHead +
           " -i /v/in.mkv -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=48000"
           " -vf scale=720:480,setdar=4/3,fps=30000/1001 -c:v mpeg2video -b:v 6000k"
           " -maxrate 9000k -bufsize 1835k -g 15 -pix_fmt yuv420p -c:a ac3 -b:a 192k -ar 48000"
           " -ac 2 -map 0:V:0 -map 1:a:0 -shortest -f dvd " +
           kTail + " /v/in.mpg"},
      {"ProRes 422 HQ: its own profile and pixel format, no rate control or preset",
       [](convertConfig& s) {
         // The constant rate mode and the 4M bit rate leave no trace in the command, and
         // yuv422p10le replaces the default yuv420p. The hardware family again changes the
         // decoding only.
         s.SelectedFormat = *findFormatOption("MOV (ProRes)");
         s.VideoCodec = "ProRes";
         s.HardwareAccel = "nvenc";
         s.BitrateMode = "CBR";
         s.VideoBitrate = "4M";
         s.AudioCodec = "FLAC";
       },
       direct("/v/in.avi", "/v/o.mov"),
       kHead +
           " -hwaccel cuda -i /v/in.avi -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"
           " -c:a flac -movflags +faststart " +
           kTail + " /v/o.mov"},
      {"queued job for a plain format", nullptr, queued("/v/in.mkv", 1920, 1080, "/v/o.mp4", false),
       kHead + " -i /v/in.mkv " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"stream copy keeps the filter chain",
       [](convertConfig& s) {
         s.VideoCodec = "Copy";
         s.InverseTelecine = true;
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -vf yadif -c:v copy " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"VP9 with a quality preset",
       [](convertConfig& s) {
         s.VideoCodec = "VP9";
         // The number in the label becomes -crf 18, in place of the default 23. VP9 gets no
         // -preset.
         s.Quality = "High (CRF 18)";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libvpx-vp9 -crf 18 -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"AV1 takes no rate arguments",
       [](convertConfig& s) {
         s.VideoCodec = "AV1";
         // An empty pixel format leaves out the whole -pix_fmt pair; an option without its value
         // would make ffmpeg take the next argument as the value.
         s.PixelFormat = "";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libaom-av1 " + kStartAudio + " -movflags +faststart " + kTail +
           " /v/o.mp4"},
      {"H.265 with a manual CRF and an empty preset",
       [](convertConfig& s) {
         s.VideoCodec = "H.265";
         // The CRF is handled as text and reaches the command unchanged. The empty preset, by
         // contrast, removes the -preset pair.
         s.CRF = "abc";
         s.EncoderPreset = "";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx265 -crf abc -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"unknown codec family, empty rate mode",
       [](convertConfig& s) {
         // An unrecognised codec falls back to libx264 and gets its preset too. An empty rate mode
         // works like CRF mode, so "Lossless" gives -crf 0. Compare the "ABR" case below, where an
         // unknown mode that is not empty gives no rate arguments.
         s.VideoCodec = "MPEG-4";
         s.BitrateMode = "";
         s.Quality = "Lossless";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx264 -crf 0 -preset medium -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"CBR",
       [](convertConfig& s) {
         // One value fills the target, minimum, maximum and buffer size, and no -crf is written
         // beside it.
         s.BitrateMode = "CBR";
         s.VideoBitrate = "4M";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx264 -b:v 4M -minrate 4M -maxrate 4M -bufsize 4M " +
           "-preset medium -pix_fmt yuv420p " + kStartAudio + " -movflags +faststart " + kTail +
           " /v/o.mp4"},
      {"CBR without a bit rate",
       [](convertConfig& s) {
         s.BitrateMode = "CBR";
         // With no value to use, the four rate options disappear together, and -crf does not come
         // back in their place.
         s.VideoBitrate = "";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx264 -preset medium -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"VBR",
       [](convertConfig& s) {
         // Sets just the target rate, with no minimum, maximum or buffer size around it.
         s.BitrateMode = "VBR";
         s.VideoBitrate = "2500k";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx264 -b:v 2500k -preset medium -pix_fmt yuv420p " +
           kStartAudio + " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"unknown rate mode", [](convertConfig& s) { s.BitrateMode = "ABR"; },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -c:v libx264 -preset medium -pix_fmt yuv420p " + kStartAudio +
           " -movflags +faststart " + kTail + " /v/o.mp4"},
      {"FLAC takes no bit rate; mono",
       [mkv](convertConfig& s) {
         // FLAC is lossless, so the default 192k is not passed on; the channel count still is.
         s.AudioCodec = "FLAC";
         s.AudioChannels = "Mono";
         s.SelectedFormat = mkv;
       },
       direct("/v/in.avi", "/v/o.mkv"),
       kHead + " -i /v/in.avi " + kStartVideo + " -c:a flac -ac 1 " + kTail + " /v/o.mkv"},
      {"Opus 5.1",
       [](convertConfig& s) {
         s.AudioCodec = "Opus";
         // The layout name becomes a channel count: five main channels plus one for low
         // frequencies make -ac 6.
         s.AudioChannels = "5.1";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " -c:a libopus -b:a 192k -ac 6 " +
           "-movflags +faststart " + kTail + " /v/o.mp4"},
      {"MP3 stereo",
       [](convertConfig& s) {
         s.AudioCodec = "MP3";
         s.AudioChannels = "Stereo";
         // An empty audio bit rate drops -b:a and leaves the choice to the encoder.
         s.AudioBitrate = "";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " -c:a libmp3lame -ac 2 " +
           "-movflags +faststart " + kTail + " /v/o.mp4"},
      {"audio copy ignores bit rate and channels",
       [](convertConfig& s) {
         // A copied stream is not encoded again, so it cannot be mixed down to mono or given a new
         // bit rate.
         s.AudioCodec = "Copy";
         s.AudioChannels = "Mono";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " -c:a copy -movflags +faststart " + kTail +
           " /v/o.mp4"},
      {"unknown audio family is AAC", [](convertConfig& s) { s.AudioCodec = ""; },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"cover art: second input, chain bound to the video, maps after audio",
       [](convertConfig& s) {
         // The output has two video streams here, so the chain is tied to v:0 to keep the scale
         // off the cover. Explicit maps switch off ffmpeg's own stream selection, so video and
         // audio must be mapped as well. The capital V skips pictures already attached to the
         // source, and the question mark lets a missing stream pass. The cover is then the second
         // video stream, v:1.
         s.CoverArtPath = "/tmp/c.png";
         s.TargetResolution = "720p";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -i /tmp/c.png -filter:v:0 scale=-2:720 " + kStartVideo + " " +
           kStartAudio +
           " -map 0:V? -map 0:a? -map 1:v -c:v:1 png -disposition:v:1 attached_pic"
           " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"cover art of a sound file: the cover is the only video output, left unfiltered",
       [](convertConfig& s) {
         // The 0x0 frame in the inputs stands for a source without video. The cover is then the
         // first video output, so its codec and disposition use v:0 instead of v:1. Scaling and
         // deinterlacing are dropped, as they would otherwise change the cover itself. The general
         // -c:v libx264 stays, but the later -c:v:0 png wins for this stream.
         s.CoverArtPath = "/tmp/c.png";
         s.TargetResolution = "720p";
         s.InverseTelecine = true;
       },
       direct("/v/song.m4a", "/v/o.mp4", 0, 0),
       kHead + " -i /v/song.m4a -i /tmp/c.png " + kStartVideo + " " + kStartAudio +
           " -map 0:V? -map 0:a? -map 1:v -c:v:0 png -disposition:v:0 attached_pic"
           " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"upper-case .MOV gets fast start",
       [](convertConfig& s) {
         // The extension is compared without regard to case, while the output path keeps its
         // spelling.
         s.SelectedFormat = {"MOV", ".MOV", ""};
       },
       direct("/v/in.avi", "/v/o.MOV"),
       kHead + " -i /v/in.avi " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.MOV"},
      {"filter order: yadif, scale, aspect, fps",
       [](convertConfig& s) {
         // Traced for the 1920x1080 source: scale=-2:2160 gives 3840x2160. The pad then takes
         // max(3840, 2160) = 3840 for the width and max(2160, 3840) = 3840 for the height, which
         // puts the picture at x=0, y=840 in a square. Halving, truncating and doubling keeps both
         // sides even, as yuv420p needs.
         s.InverseTelecine = true;
         s.TargetResolution = "4K";
         s.OutputAspect = "1:1";
         s.AspectHandling = "Letterbox";
         s.FrameRate = "24";
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi -vf yadif,scale=-2:2160,pad=w='trunc(max(iw,ih*1.000000)/2)*2':" +
           "h='trunc(max(ih,iw/1.000000)/2)*2':x='(ow-iw)/2':y='(oh-ih)/2':color=black," +
           "setsar=1,fps=24 " + kStartVideo + " " + kStartAudio + " -movflags +faststart " + kTail +
           " /v/o.mp4"},
      {"two-pass changes nothing; a DVD resolution adds no scale",
       [](convertConfig& s) {
         s.TwoPass = true;
         // The DVD frame sizes take effect through a DVD format; with an ordinary format this
         // choice adds no filter.
         s.TargetResolution = "PAL (720×576)";
         s.OutputAspect = "16:9";  // equal to the source
       },
       direct("/v/in.avi", "/v/o.mp4"),
       kHead + " -i /v/in.avi " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
      {"queued job stored without a frame size gets no aspect filters",
       [](convertConfig& s) { s.OutputAspect = "4:3"; },
       queued("/v/in.avi", 0, 0, "/v/o.mp4", false),
       kHead + " -i /v/in.avi " + kStartVideo + " " + kStartAudio + " -movflags +faststart " +
           kTail + " /v/o.mp4"},
  };
  // The case name is printed on a mismatch, since the compared texts alone are hard to tell apart.
  for (const ArgsCase& c : cases) {
    const convertConfig settings = settingsWith(c.change);
    EXPECT_EQ(commandLineText(buildConvertArgs(settings, c.inputs)), c.expected) << c.name;
  }
}

TEST(BuildConvertArgsTest, ResolutionClassesAndAspectFilters) {
  // The rows also mark the limits of matching. "720P" is not recognised, as case matters. "1.77:1"
  // is within 0.01 of 16:9 (1.7778) and counts as equal, while "1.8:1" is about 0.02 away and gets
  // filters. A zero width or an aspect that cannot be parsed gives an empty chain.
  const struct {
    const char* resolution;
    const char* aspect;
    const char* mode;
    std::int64_t w;
    std::int64_t h;
    std::vector<std::string> chain;
  } cases[] = {
      {"720p", "Source", "Auto", 1920, 1080, {"scale=-2:720"}},
      {"1080p", "Source", "Auto", 1920, 1080, {"scale=-2:1080"}},
      {"1440p", "Source", "Auto", 1920, 1080, {"scale=-2:1440"}},
      {"4K", "Source", "Auto", 1920, 1080, {"scale=-2:2160"}},
      {"NTSC (720×480)", "Source", "Auto", 1920, 1080, {}},
      {"", "", "Auto", 1920, 1080, {}},
      {"720P", "16:9", "Auto", 1920, 1080, {}},
      {"Source", "1.77:1", "Crop", 1920, 1080, {}},
      {"Source", "4:3", "Crop", 1920, 1080, aspectFilters("Crop", 4.0 / 3.0)},
      {"Source", "1.8:1", "Stretch", 1920, 1080, aspectFilters("Stretch", 1.8)},
      {"Source", "16:9", "Blur Fill", 1440, 1080, aspectFilters("Blur Fill", 16.0 / 9.0)},
      {"Source", "4:3", "Crop", 0, 1080, {}},
      {"Source", "abc", "Crop", 1920, 1080, {}},
  };
  for (const auto& c : cases) {
    // The lambda refers to the current row, which is fine because settingsWith runs it before
    // returning.
    convertConfig s = settingsWith([&](convertConfig& s) {
      s.TargetResolution = c.resolution;
      s.OutputAspect = c.aspect;
      s.AspectHandling = c.mode;
    });
    // Expected aspect chains come from aspectFilters itself. These rows therefore check when it is
    // used and with which mode and ratio, not the text it produces; the 1:1 case above spells that
    // out.
    EXPECT_EQ(shapeFilters(s, c.w, c.h), c.chain) << c.resolution << " " << c.aspect;
  }
}

TEST(BuildConvertArgsTest, FilePathsCannotBecomeOptions) {
  const convertConfig s = settingsWith([](convertConfig& s) {
    // ffmpeg reads an argument that starts with a dash as an option, so the cover, the source and
    // the output each get such a name here.
    s.CoverArtPath = "-cover.png";
    s.OutputBase = "-out put";
  });
  videoSource source;
  source.Path = "-my clip.mkv";
  source.Width = 320;
  source.Height = 240;
  const convertInputs in = directConvertInputs(s, source);
  // The inputs still hold the plain name. The "./" prefix is added later, while the arguments are
  // built, so code that reads OutputPath sees the name as it was given.
  EXPECT_EQ(in.OutputPath, "-out put.mp4");
  EXPECT_FALSE(in.DVDRules);

  const std::vector<std::string> args = buildConvertArgs(s, in);
  // Positions follow from the four leading arguments: -i at 4, the source at 5, the second -i at 6
  // and the cover at 7. A hardware family that adds -hwaccel would shift them by two.
  EXPECT_EQ(args[4], "-i");
  EXPECT_EQ(args[5], "./-my clip.mkv");
  EXPECT_EQ(args[7], "./-cover.png");
  EXPECT_EQ(args.back(), "./-out put.mp4");

  // Absolute paths and ordinary names pass unchanged, spaces and quotes included.
  source.Path = "/v/it's \"my\" clip ünï.mkv";
  // These are the untouched defaults, without the reset made by settingsWith. A filter chain would
  // come after the input, so the source is still at position 5.
  const std::vector<std::string> plain =
      buildConvertArgs(startConvertConfig(), directConvertInputs(startConvertConfig(), source));
  EXPECT_EQ(plain[5], source.Path);
  // With the default base name, the output is placed in the folder of the source.
  EXPECT_EQ(plain.back(), "/v/converted.mp4");
}

// The command itself is logged by the run that starts ffmpeg, as ffmpeg is given it: building
// one (also for "Copy ffmpeg command", which runs nothing) logs no command line.
TEST(BuildConvertArgsTest, DirectBuildLogsItsStepsQueuedBuildNothing) {
  // An unknown hardware family adds no arguments but is still logged, so these settings give one
  // line for hardware and one for the cover.
  const convertConfig s = settingsWith([](convertConfig& s) {
    s.HardwareAccel = "opencl";
    s.CoverArtPath = "/tmp/c.png";
  });
  {
    testing::LogCapture log;
    buildConvertArgs(s, direct("/v/in.avi", "/v/o.mp4"));
    // The exact comparison fixes the order of the lines and would also fail if the command line
    // were logged.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[FFMPEG] hardware acceleration: opencl",
                  "[FFMPEG] convert: mapped cover art as attached picture with PNG codec",
              }));
  }
  {
    testing::LogCapture log;
    // Settings, paths and frame size match the block above; just the origin differs, so it is what
    // silences the build.
    buildConvertArgs(s, queued("/v/in.avi", 1920, 1080, "/v/o.mp4", false));
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    testing::LogCapture log;
    buildConvertArgs(settingsWith(nullptr), direct("/v/in.avi", "/v/o.mp4"));
    EXPECT_TRUE(log.Lines().empty());  // "none" logs no hardware line
  }
}

TEST(CodecTablesTest, VideoAndAudioEncoders) {
  // The last column holds for families without an encoder of their own. VP9, AV1 and Copy give the
  // same result in every column, as hardware does not change them.
  const struct {
    const char* codec;
    const char* nvenc;
    const char* qsv;
    const char* videotoolbox;
    const char* other;
  } video[] = {
      {"H.264", "h264_nvenc", "h264_qsv", "h264_videotoolbox", "libx264"},
      {"H.265", "hevc_nvenc", "hevc_qsv", "hevc_videotoolbox", "libx265"},
      {"VP9", "libvpx-vp9", "libvpx-vp9", "libvpx-vp9", "libvpx-vp9"},
      {"AV1", "libaom-av1", "libaom-av1", "libaom-av1", "libaom-av1"},
      {"Copy", "copy", "copy", "copy", "copy"},
      {"h.264", "libx264", "libx264", "libx264", "libx264"},
      {"", "libx264", "libx264", "libx264", "libx264"},
  };
  for (const auto& v : video) {
    EXPECT_EQ(determineVideoCodec(v.codec, "nvenc"), v.nvenc) << v.codec;
    EXPECT_EQ(determineVideoCodec(v.codec, "qsv"), v.qsv) << v.codec;
    EXPECT_EQ(determineVideoCodec(v.codec, "videotoolbox"), v.videotoolbox) << v.codec;
    // Family names are matched exactly: "NVENC" in capitals gets the software encoder. In the same
    // way, the codec "h.264" matches nothing and gives libx264 even with nvenc.
    for (const char* hw : {"vaapi", "none", "", "NVENC"}) {
      EXPECT_EQ(determineVideoCodec(v.codec, hw), v.other) << v.codec << " " << hw;
    }
  }

  // An empty or unknown name falls back to aac. Case matters here as well, so "opus" gives aac
  // while "Opus" gives libopus.
  const struct {
    const char* codec;
    const char* encoder;
  } audio[] = {{"AAC", "aac"},   {"MP3", "libmp3lame"}, {"FLAC", "flac"}, {"Opus", "libopus"},
               {"Copy", "copy"}, {"", "aac"},           {"opus", "aac"}};
  for (const auto& a : audio) {
    EXPECT_EQ(determineAudioCodec(a.codec), a.encoder) << a.codec;
  }
}

}  // namespace
}  // namespace reelcraft
