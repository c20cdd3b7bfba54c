// The registry of claimed output names is shared by the GUI thread, the batch task and the
// run tasks: claims made, moved and released on many threads at once while others ask.

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/output_claims.h"
#include "test_support.h"

namespace reelcraft {
namespace {

TEST(OutputClaimsConcurrencyTest, ClaimsOnManyThreadsAreSeenUntilReleased) {
  testing::TempDir dir;
  outputClaims registry;
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  // Asks all the while, as a question or a batch would.
  std::jthread asker([&] {
    while (!done) {
      for (const std::string& path : registry.Paths()) {
        (void)path;
      }
      (void)registry.Claimed((dir / "shared.mp4").string());
    }
  });
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        const std::string own = (dir / ("own-" + std::to_string(t) + ".mp4")).string();
        for (int i = 0; i < kRounds; ++i) {
          outputClaims::claim mine = registry.Claim(own);
          outputClaims::claim shared = registry.Claim((dir / "shared.mp4").string());
          // Moved to another holder, as a run hands its claim to its task.
          outputClaims::claim moved = std::move(mine);
          if (!registry.Claimed(own) || !registry.Claimed((dir / "." / "shared.mp4").string())) {
            ++wrong;
          }
          moved.Release();
          if (registry.Claimed(own)) {
            ++wrong;
          }
        }
      });
    }
  }
  done = true;
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(registry.Paths().empty());
  EXPECT_FALSE(registry.Claimed((dir / "shared.mp4").string()));
}

// Each claim counts on its own: one of two claims on a name released leaves it claimed.
TEST(OutputClaimsConcurrencyTest, TwoClaimsOnOneNameCountApart) {
  outputClaims registry;
  outputClaims::claim first = registry.Claim("/videos/a.mp4");
  {
    const outputClaims::claim second = registry.Claim("/videos/a.mp4");
    EXPECT_EQ(registry.Paths().size(), 2U);
  }
  EXPECT_TRUE(registry.Claimed("/videos/a.mp4"));
  first = outputClaims::claim();
  EXPECT_FALSE(registry.Claimed("/videos/a.mp4"));
}

}  // namespace
}  // namespace reelcraft
