#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/play_session.h"
#include "core/playback/recording_audio.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft::player {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
namespace rt = reelcraft::testing;

// Stands in for the GUI thread's event loop: the slot's notification queues a step, this
// thread runs it and takes the frame, as a posted step would.
class FakeGuiThread {
 public:
  FakeGuiThread()
      : slot_(std::make_shared<FrameSlot>([this] {
          const std::lock_guard lock(mutex_);
          ++pending_;
          wake_.notify_one();
        })),
        thread_([this](const std::stop_token& stop) { run(stop); }) {}

  const std::shared_ptr<FrameSlot>& slot() const { return slot_; }
  std::int64_t Shown() const {
    const std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return pending_ > 0; })) {
      --pending_;
      lock.unlock();
      const bool got = slot_->Take().has_value();
      lock.lock();
      shown_ += got ? 1 : 0;
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  int pending_ = 0;         // guarded by mutex_
  std::int64_t shown_ = 0;  // guarded by mutex_
  std::shared_ptr<FrameSlot> slot_;
  std::jthread thread_;  // last: stops before the members it uses go
};

// Play, Pause, Seek, SetVolume and Stop in random order from the GUI thread while frames and
// sound flow, with the loader's task stopping the session now and then: no deadlock, never
// more than one picture and one sound child, and none left after the last Stop.
TEST(PlaySessionConcurrencyTest, OperationsInRandomOrderWhileFramesArrive) {
  const rt::TempDir dir;
  rt::MediaFixture recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.duration = 3;
  recipe.fps = 30;
  const std::filesystem::path file = rt::MakeMediaFixture(dir.path(), "clip.mp4", recipe);
  RecordingAudio sound(RecordingAudio::Mode::Pace);
  FakeGuiThread gui;
  std::atomic<double> lastProgress{0};
  const auto session = newPlaySession(
      file.string(), 64, 48, 30, 32, 24, [&](double seconds) { lastProgress.store(seconds); },
      gui.slot(), [&]() -> Expected<AudioContext*> { return &sound; });

  std::jthread loader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(250ms);
      session->Stop();
    }
  });
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> operation(0, 4);
  std::uniform_real_distribution<double> position(-1, 3.5);
  std::uniform_int_distribution<int> pauseMs(0, 40);
  session->Play();
  for (int step = 0; step < 150; ++step) {
    switch (operation(random)) {
      case 0:
        session->Play();
        break;
      case 1:
        session->Pause();
        break;
      case 2:
        session->Seek(position(random));
        break;
      case 3:
        session->SetVolume(position(random) * 40);
        break;
      case 4:
        session->Stop();
        break;
    }
    EXPECT_LE(rt::ChildProcesses().size(), 2U);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
  }
  loader.request_stop();
  loader.join();
  // Still usable: it plays again.
  const std::int64_t shown = gui.Shown();
  session->Seek(0);
  session->Play();
  EXPECT_TRUE(rt::Eventually([&] { return gui.Shown() > shown; }));
  session->Stop();
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
  EXPECT_EQ(sound.PlayersOpen(), 0);
}

}  // namespace
}  // namespace reelcraft::player
