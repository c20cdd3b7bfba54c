// The window manager's close request at a random moment of a fresh application's first
// seconds, without a window manager or a session bus, a hundred times: every launch closes.
// Long: label "soak", not in the default test runs. Skipped, with the reason, where no X
// server can be started.

#include <gtest/gtest.h>

#include "close_request_launches.h"

namespace reelcraft {
namespace {

TEST(CloseRequestLaunchSoakTest, ACloseInTheFirstSecondsEndsAHundredLaunches) {
  testing::CloseLaunchesAtRandomMoments(/*lanes=*/4, /*perLane=*/25);
}

}  // namespace
}  // namespace reelcraft
