/*
 * Loads several videos at once through loadVideosInParallel and checks that slot i of the result
 * answers video i. What is already known of a video decides the work left for it: a loaded one is
 * handed back, a probed one still needs its frames, and a failed one is passed over. A video that
 * could not be loaded leaves a null slot. Progress is reported once per video, failures included,
 * but not at all after a stop.
 */
#include "core/media/parallel_loading.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class LoadVideosInParallelTest : public ::testing::Test {
 protected:
  TempDir media;
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};  // the preview frames land here
  std::string clip = testing::MakeMediaFixture(media.path(), "clip.mp4", {}).string();
  std::string other = testing::MakeMediaFixture(media.path(), "other.mkv", {}).string();
};

TEST_F(LoadVideosInParallelTest, EachSlotFollowsWhatIsKnownOfItsVideo) {
  auto known = std::make_shared<videoSource>();
  known->Path = "/videos/known.mp4";
  Expected<videoSource> probedOther = probeVideo(other);
  ASSERT_TRUE(probedOther);

  std::vector<videoToLoad> videos(5);
  videos[0].path = clip;         // probed and captured here
  videos[1].path = known->Path;  // taken as it is
  videos[1].loaded = known;
  // The same clip loads in slot 0, so the failed flag alone accounts for the null slot expected
  // here.
  videos[2].path = clip;  // failed before: no second probe
  videos[2].failed = true;
  videos[3].path = (media / "missing.mp4").string();  // fails to probe
  videos[4].path = other;                             // probed before: captured only
  videos[4].probed = std::move(probedOther).value();

  std::mutex mu;
  std::vector<int> reports;
  const auto slots = loadVideosInParallel(videos, {}, [&](int done, int total) {
    // Reports may come from several threads at once, so the vector needs the lock.
    std::lock_guard lock(mu);
    EXPECT_EQ(total, 5);
    reports.push_back(done);
  });

  ASSERT_EQ(slots.size(), 5U);
  ASSERT_NE(slots[0], nullptr);
  EXPECT_EQ(slots[0]->Path, clip);
  EXPECT_FALSE(slots[0]->PreviewFrames.empty());
  // Compares the pointers, so the very object passed in must come back, not an equal copy.
  EXPECT_EQ(slots[1], known);
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_EQ(slots[3], nullptr);
  ASSERT_NE(slots[4], nullptr);
  EXPECT_EQ(slots[4]->Path, other);
  EXPECT_FALSE(slots[4]->PreviewFrames.empty());
  // The order of arrival is not fixed; sorted, the reports must be 1 to 5 without a gap or a
  // repeat.
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(LoadVideosInParallelTest, AStoppedLoadLoadsNothingAndReportsNothing) {
  std::stop_source stop;
  stop.request_stop();
  std::vector<videoToLoad> videos(3);
  for (videoToLoad& video : videos) {
    video.path = clip;
  }
  int reports = 0;
  const auto slots = loadVideosInParallel(videos, stop.get_token(), [&](int, int) { ++reports; });
  ASSERT_EQ(slots.size(), 3U);
  for (const auto& slot : slots) {
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

}  // namespace
}  // namespace reelcraft
