// The video pane's surface handed to the external player.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/player_window_sync.h"
#include "log_capture.h"

namespace {

namespace rt = reelcraft::testing;
using reelcraft::Status;
using ::testing::ElementsAre;

// Records the window targets it is given; every other operation succeeds doing nothing.
class RecordingController : public reelcraft::player::Controller {
 public:
  void Close() override {}
  Status FullScreen() override { return {}; }
  Status Load(const std::string&, double) override { return {}; }
  Status Pause() override { return {}; }
  Status Play() override { return {}; }
  Status Seek(double) override { return {}; }
  Status SetVolume(double) override { return {}; }
  // Each call becomes one string, such as "100,50 448x248", so that a test compares position and
  // size together, in the order of the calls.
  void SetWindow(int x, int y, int w, int h) override {
    targets.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                      std::to_string(h));
  }
  Status Stop() override { return {}; }

  std::vector<std::string> targets;
};

// Of the four calls, only the first has both a player and a positive area, so exactly one target
// and one log line may come out.
TEST(SyncPlayerWindowTest, PassesTheSurfaceWithAnAreaAndLogsIt) {
  const rt::LogCapture log;
  RecordingController player;
  // The fractions are dropped, not rounded: 100.9 has to arrive as 100.
  reelcraft::player::SyncPlayerWindow(&player, 100.9, 50.2, 448, 248);
  reelcraft::player::SyncPlayerWindow(&player, 10, 10, 0, 248);
  reelcraft::player::SyncPlayerWindow(&player, 10, 10, 448, -1);
  reelcraft::player::SyncPlayerWindow(nullptr, 10, 10, 448, 248);

  // ElementsAre demands exactly one entry, so this also shows that the zero width and the negative
  // height set no target.
  EXPECT_THAT(player.targets, ElementsAre("100,50 448x248"));
  EXPECT_THAT(log.Messages(reelcraft::logging::UI),
              ElementsAre("player window target pos=(100,50) size=448x248"));
}

}  // namespace
