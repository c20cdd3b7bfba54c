/*
 * Players append their blocks to buffers held by the context that opened them, so the sound of
 * several players forms one sequence. They keep a reference to that context, which must therefore
 * outlive them.
 */
#include "core/playback/recording_audio.h"

#include <chrono>
#include <thread>

namespace reelcraft::player {

class RecordingAudio::Player final : public AudioPlayer {
 public:
  explicit Player(RecordingAudio& owner) : owner_(owner) {}
  ~Player() override {
    const std::lock_guard lock(owner_.mutex_);
    --owner_.open_;
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Status Write(std::span<const std::uint8_t> block) override {
    {
      // One lock covers both appends, so the block sizes always add up to the bytes recorded.
      const std::lock_guard lock(owner_.mutex_);
      owner_.bytes_.insert(owner_.bytes_.end(), block.begin(), block.end());
      owner_.blockSizes_.push_back(block.size());
    }
    // Sleeping after the lock is released keeps readers and other players from waiting. At 192000
    // bytes per second, a block of 19200 bytes takes 100 ms.
    if (owner_.mode_ == Mode::Pace) {
      const AudioFormat format;
      const auto bytesPerSecond =
          static_cast<std::int64_t>(format.sampleRate) * format.FrameBytes();
      std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(block.size()) *
                                                           1'000'000'000 / bytesPerSecond));
    }
    return Status::Ok();
  }

 private:
  RecordingAudio& owner_;
};

std::unique_ptr<AudioPlayer> RecordingAudio::OpenPlayer() {
  if (mode_ == Mode::FailOpen) {
    return nullptr;
  }
  const std::lock_guard lock(mutex_);
  ++opened_;
  ++open_;
  // The constructor takes no lock, so it can run while this one is held.
  return std::make_unique<Player>(*this);
}

std::vector<std::uint8_t> RecordingAudio::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<std::size_t> RecordingAudio::BlockSizes() const {
  const std::lock_guard lock(mutex_);
  return blockSizes_;
}

int RecordingAudio::PlayersOpened() const {
  const std::lock_guard lock(mutex_);
  return opened_;
}

int RecordingAudio::PlayersOpen() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace reelcraft::player
