// The external player driven from several threads at once while its players start, take
// keys and end by themselves: no deadlock, no data race (the ThreadSanitizer run), and no
// child or descriptor left once the controller is gone.

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/external_player.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace rt = reelcraft::testing;
using ::testing::IsEmpty;

TEST(ExternalPlayerConcurrencyTest, OperationsInAnyOrderFromManyThreads) {
  const int descriptors = rt::OpenDescriptorCount();
  rt::TempDir tools;
  // A player that ends at its first key, so that exits race with the operations.
  const fs::path ffplay = tools / "ffplay";
  rt::WriteFile(ffplay, "#!/bin/sh\nexec head -c 1 >/dev/null\n");
  fs::permissions(ffplay, fs::perms::owner_all);
  const rt::ScopedPathPrepend path(tools.path());
  const rt::ScopedEnv noDisplay("DISPLAY", std::nullopt);  // keys fail at once, no xdotool
  const std::string clip = (tools / "clip.mp4").string();

  {
    std::unique_ptr<reelcraft::player::Controller> player = reelcraft::player::New();
    std::vector<std::jthread> lanes;
    for (unsigned lane = 0; lane < 4; ++lane) {
      lanes.emplace_back([&player, &clip, lane] {
        std::mt19937 random(lane);
        for (int i = 0; i < 60; ++i) {
          switch (random() % 9) {
            case 0:
              (void)player->Load(clip, static_cast<double>(random() % 5));
              break;
            case 1:
              (void)player->Seek(static_cast<double>(random() % 20) / 4);
              break;
            case 2:
              (void)player->Play();
              break;
            case 3:
              (void)player->Pause();
              break;
            case 4:
              (void)player->SetVolume(static_cast<double>(random() % 101));
              break;
            case 5:
              (void)player->Stop();
              break;
            case 6:
              (void)player->FullScreen();
              break;
            case 7:
              player->SetWindow(10, 20, 320, 240);
              break;
            default:
              player->Close();
              break;
          }
        }
      });
    }
    lanes.clear();  // joins
    player->Close();
    EXPECT_THAT(rt::ChildProcesses(), IsEmpty()) << "Close ended the player";
  }
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
  EXPECT_EQ(rt::OpenDescriptorCount(), descriptors);
}

}  // namespace
