#pragma once

// Small media files made at test time with ffmpeg's lavfi sources (testsrc2 for pictures,
// sine for sound). Tiny frame sizes and durations keep the suite fast.
//
// The codecs must suit the container: for example mpeg2video + mp2 in .mpg, wmv2 + wmav2 in
// .wmv, libx264 + aac in .mp4/.mkv/.mov. MakeMediaFixture is safe to call from several
// threads at once (for different files).

#include <filesystem>
#include <string>
#include <vector>

namespace reelcraft::testing {

// The recipe of one fixture file: its streams, sizes, length and codecs.
struct MediaFixture {
  int width = 320;
  int height = 240;
  double duration = 1.0;  // seconds
  int fps = 25;
  // A frame rate as ffmpeg writes one ("30000/1001"), in place of fps when not empty.
  std::string rate;
  bool video = true;
  bool audio = true;
  int channels = 2;
  int sampleRate = 48000;
  bool interlaced = false;  // encoded with a top-field-first field order
  std::string videoCodec = "libx264";
  std::string audioCodec = "aac";
  // Attached PNG pictures, placed before the real video stream: picture i (from 0) is
  // 32(i+1) x 24(i+1) pixels, so the first is 32x24 and the second 64x48. Only for the MP4
  // family (.mp4, .m4v, .mov), whose cover atoms are moved ahead of the tracks so that
  // ffprobe lists the pictures as streams 0..n-1.
  int coverPictures = 0;
  std::string pixelFormat = "yuv420p";  // empty: the encoder's choice
  // Appended to ffmpeg's output options, before the output path.
  std::vector<std::string> extraOutputArgs;
};

// Makes `fileName` (its extension picks the container) in `dir` and returns its absolute
// path. Throws std::runtime_error with ffmpeg's output when ffmpeg fails.
std::filesystem::path MakeMediaFixture(const std::filesystem::path& dir,
                                       const std::string& fileName, const MediaFixture& recipe);

// Sound only (AAC, `seconds` long) with a 64x48 attached PNG picture: an MP4 whose only
// video stream is its cover. Throws std::runtime_error with ffmpeg's output when ffmpeg fails.
std::filesystem::path MakeSoundWithCoverFixture(const std::filesystem::path& dir,
                                                const std::string& fileName, double seconds);

// A half-second clip of the default recipe: for the files tests load, drop or queue without
// looking inside.
inline MediaFixture ShortClip() {
  MediaFixture recipe;
  recipe.duration = 0.5;
  return recipe;
}

// The one T of the whole test program, made at its first use and destroyed at the program's
// end: for a set of fixture files (made by T's constructor) that many tests read and none
// changes.
template <typename T>
const T& MadeOnce() {
  static const T files;
  return files;
}

}  // namespace reelcraft::testing
