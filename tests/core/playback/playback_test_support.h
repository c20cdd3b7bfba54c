#pragma once

// Shared pieces of the playback tests: a frame collector behind a FrameSlot, reference
// decodes made with the real ffmpeg, and samples of raw s16le bytes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include "core/playback/frame_schedule.h"
#include "core/playback/frame_slot.h"
#include "core/process.h"

namespace reelcraft::player {

// Takes every frame as soon as it is published, as a GUI thread that keeps up would.
class FrameCollector {
 public:
  FrameCollector()
      : slot_(std::make_shared<FrameSlot>([this] {
          if (std::optional<Frame> frame = slot_->Take()) {
            const std::lock_guard lock(mutex_);
            frames_.push_back(std::move(*frame));
            times_.push_back(PlayClock::now());
          }
        })) {}

  const std::shared_ptr<FrameSlot>& slot() const { return slot_; }
  std::vector<Frame> Frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
  }
  // When each frame was taken.
  std::vector<PlayClock::time_point> Times() const {
    const std::lock_guard lock(mutex_);
    return times_;
  }
  std::size_t Count() const {
    const std::lock_guard lock(mutex_);
    return frames_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;                 // guarded by mutex_
  std::vector<PlayClock::time_point> times_;  // guarded by mutex_
  std::shared_ptr<FrameSlot> slot_;
};

// The sound of a file as the session decodes it from the start: 48 kHz stereo s16le.
inline std::string ReferenceSound(const std::filesystem::path& file) {
  const process::Result r =
      process::Output({"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", "0.000", "-i",
                       file.string(), "-vn", "-ac", "2", "-ar", "48000", "-f", "s16le", "-"});
  EXPECT_TRUE(r.ok()) << r.error;
  return r.out;
}

// The picture of a file as the session decodes it, in RGB.
inline std::string ReferencePicture(const std::filesystem::path& file, int w, int h, double fps) {
  const process::Result r = process::Output(
      {"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", "0.000", "-i", file.string(), "-vf",
       "scale=" + std::to_string(w) + ":" + std::to_string(h), "-f", "rawvideo", "-pix_fmt",
       "rgb24", "-r", fmt::sprintf("%.3f", fps), "-"});
  EXPECT_TRUE(r.ok()) << r.error;
  return r.out;
}

inline std::vector<std::int16_t> Samples(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int16_t> samples(size / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(data[2 * i] | static_cast<unsigned>(data[2 * i + 1]) << 8));
  }
  return samples;
}

inline std::vector<std::int16_t> Samples(const std::string& bytes) {
  return Samples(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

inline std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
  return Samples(bytes.data(), bytes.size());
}

// The reference samples as the volume should leave them: scaled and truncated toward zero.
inline std::vector<std::int16_t> Scaled(std::vector<std::int16_t> samples, double volume) {
  for (std::int16_t& s : samples) {
    s = static_cast<std::int16_t>(static_cast<double>(s) * volume / 100.0);
  }
  return samples;
}

}  // namespace reelcraft::player
