#include "core/convert/snippet_args.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/convert/convert_args.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {

std::string snippetOutputPath(const videoSource& source, std::int64_t unixSeconds,
                              std::string_view folder) {
  const std::string name =
      fmt::format("{}-snippet-{}.mp4", paths::StripExtension(source.DisplayName), unixSeconds);
  return paths::Clean(paths::Join(folder.empty() ? paths::Dir(source.Path) : folder, name));
}

std::string snippetStart(double duration) {
  double start = duration * 0.5 - 10;
  if (!std::isfinite(start)) {
    start = 0;
  }
  return fmt::sprintf("%.2f", std::max(0.0, start));
}

namespace {

// The video encoder of a snippet that is encoded again, with its quality and pixel format.
void appendSnippetVideoEncoder(std::vector<std::string>& args, const convertConfig& s) {
  std::string encoder = determineVideoCodec(s.VideoCodec, s.HardwareAccel);
  // Filters need decoded frames; and a snippet is an MP4, which takes no ProRes.
  if (encoder == "copy" || encoder == "prores_ks") {
    encoder = "libx264";
  }
  args.insert(args.end(), {"-c:v", encoder});
  if (encoder == "libx264" || encoder == "libx265") {
    args.insert(args.end(), {"-crf", effectiveCRF(s.CRF, s.Quality), "-preset", "veryfast"});
  }
  if (!s.PixelFormat.empty()) {
    args.insert(args.end(), {"-pix_fmt", s.PixelFormat});
  }
}

// The audio encoder of a snippet that is encoded again, with its bitrate and channels.
void appendSnippetAudioEncoder(std::vector<std::string>& args, const convertConfig& s) {
  std::string encoder = determineAudioCodec(s.AudioCodec);
  if (encoder == "copy") {
    encoder = "aac";
  }
  args.insert(args.end(), {"-c:a", encoder});
  if (!s.AudioBitrate.empty() && encoder != "flac") {
    args.insert(args.end(), {"-b:a", s.AudioBitrate});
  }
  if (std::string_view ac = channelCount(s.AudioChannels); !ac.empty()) {
    args.insert(args.end(), {"-ac", std::string(ac)});
  }
}

}  // namespace

snippetCommand buildSnippetCommand(const videoSource& source, const convertConfig& s,
                                   std::int64_t unixSeconds) {
  snippetCommand cmd;
  cmd.OutputPath = snippetOutputPath(source, unixSeconds, s.OutputFolder);
  std::vector<std::string>& args = cmd.Args;
  const bool cover = !s.CoverArtPath.empty();

  cmd.Inputs = {source.Path};
  args = {"-ss", snippetStart(source.Duration), "-i", process::PathArg(source.Path)};
  logging::Debug(logging::FFMPEG, "snippet: CoverArtPath=%s hasCoverArt=%s", s.CoverArtPath,
                 cover ? "true" : "false");
  if (cover) {
    args.push_back("-i");
    args.push_back(process::PathArg(s.CoverArtPath));
    cmd.Inputs.push_back(s.CoverArtPath);
    logging::Debug(logging::FFMPEG, "snippet: added cover art input %s", s.CoverArtPath);
  }

  // No deinterlacing here, whatever the settings say: the excerpt is for judging the shape.
  // A sound file whose only video is its cover has nothing to shape, and a chain bound to its
  // one video output would reshape the new cover.
  const bool soundOnly = !hasPictureSize(source.Width, source.Height);
  const std::vector<std::string> filters = cover && soundOnly
                                               ? std::vector<std::string>{}
                                               : shapeFilters(s, source.Width, source.Height);
  const bool wmv = utils::ToLower(source.Path).ends_with(".wmv");
  cmd.ReEncode = !filters.empty() || wmv;

  if (!filters.empty()) {
    args.emplace_back(videoFilterOption(cover));
    args.push_back(joinFilters(filters));
  }
  if (cover) {
    args.insert(args.end(), coverArtMaps().begin(), coverArtMaps().end());
    logging::Debug(logging::FFMPEG, "snippet: mapped video, audio, and cover art");
  }

  const std::string picture(coverOutputStream(source.Width, source.Height));
  if (!cmd.ReEncode) {
    if (!(cover && soundOnly)) {
      args.insert(args.end(), {cover ? "-c:v:0" : "-c:v", "copy"});
    }
  } else {
    appendSnippetVideoEncoder(args, s);
  }
  if (cover) {
    args.insert(args.end(), {"-c:" + picture, "png"});
    logging::Debug(logging::FFMPEG, "snippet: set cover art codec to PNG");
  }

  if (!cmd.ReEncode) {
    args.insert(args.end(), {"-c:a", "copy"});
  } else {
    appendSnippetAudioEncoder(args, s);
  }
  if (cover) {
    args.insert(args.end(), {"-disposition:" + picture, "attached_pic"});
    logging::Debug(logging::FFMPEG, "snippet: set cover art disposition");
  }

  args.insert(args.end(), {"-t", "20", process::PathArg(cmd.OutputPath)});
  return cmd;
}

}  // namespace reelcraft
