#pragma once

// An audio context that keeps what its players are given, for tests and benchmarks. Writes
// return at once, or, when pacing, after the time the block takes to play at 48 kHz stereo
// s16le (as a device would). Thread contract: all members may be used from any thread (one
// mutex).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/playback/audio_sink.h"

namespace reelcraft::player {

class RecordingAudio final : public AudioContext {
 public:
  enum class Mode { Record, Pace, FailOpen };
  // FailOpen: OpenPlayer gives null, as a context whose device went away.
  explicit RecordingAudio(Mode mode = Mode::Record) : mode_(mode) {}

  std::unique_ptr<AudioPlayer> OpenPlayer() override;

  // Every byte written by every player so far, in order of writing.
  std::vector<std::uint8_t> Bytes() const;
  // The sizes of the blocks written so far.
  std::vector<std::size_t> BlockSizes() const;
  int PlayersOpened() const;
  int PlayersOpen() const;

 private:
  class Player;

  const Mode mode_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;      // guarded by mutex_
  std::vector<std::size_t> blockSizes_;  // guarded by mutex_
  int opened_ = 0;                       // guarded by mutex_
  int open_ = 0;                         // guarded by mutex_
};

}  // namespace reelcraft::player
