// The window manager's close request at a random moment of a fresh application's first
// seconds, without a window manager or a session bus: every launch closes. A short run for
// the usual test runs; shell_close_request_launch_soak_test.cpp makes a hundred launches.
// Skipped, with the reason, where no X server can be started.

#include <gtest/gtest.h>

#include "close_request_launches.h"

namespace reelcraft {
namespace {

TEST(CloseRequestLaunchTest, ACloseInTheFirstSecondsEndsEveryLaunch) {
  testing::CloseLaunchesAtRandomMoments(/*lanes=*/4, /*perLane=*/5);
}

}  // namespace
}  // namespace reelcraft
