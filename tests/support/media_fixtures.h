#pragma once

// Small media files made at test time with ffmpeg's lavfi sources (testsrc2 for pictures,
// sine for sound). Tiny frame sizes and durations keep the suite fast.

#include <filesystem>
#include <string>

namespace reelcraft::testing {

struct MediaFixture {
  int width = 320;
  int height = 240;
  double duration = 1.0;  // seconds
  int fps = 25;
  bool video = true;
  bool audio = true;
  int channels = 2;
  int sampleRate = 48000;
  bool interlaced = false;  // encoded with a top-field-first field order
  std::string videoCodec = "libx264";
  std::string audioCodec = "aac";
  int coverPictures = 0;  // attached PNG pictures, placed before the real video stream
};

// Makes `fileName` (its extension picks the container) in `dir` and returns its path.
// Throws std::runtime_error with ffmpeg's output when ffmpeg fails.
std::filesystem::path MakeMediaFixture(const std::filesystem::path& dir,
                                       const std::string& fileName, const MediaFixture& spec);

}  // namespace reelcraft::testing
