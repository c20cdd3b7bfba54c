// A test run leaves nothing in /tmp: the tests' own X server removes the socket it made under
// /tmp/.X11-unix (a killed server leaves it behind), and Qt gets a runtime directory inside the
// run's temporary directory (without one it makes runtime-<user> in the temporary directory
// of the moment, /tmp).

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

TEST(XServerTest, LeavesNoSocketBehind) {
  std::string socket;
  ino_t inode = 0;
  {
    testing::XServer x;
    if (x.display().empty()) {
      GTEST_SKIP() << "no X server could be started: " << x.why();
    }
    socket = "/tmp/.X11-unix/X" + x.display().substr(1);
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0) << socket;
    inode = info.st_ino;
  }
  // Another test's server may have taken the same display since: then the path is its socket.
  struct stat info {};
  const bool left = ::stat(socket.c_str(), &info) == 0 && info.st_ino == inode;
  EXPECT_FALSE(left) << socket << " outlived its server";
}

// The test program itself, run with nothing to do in a temporary directory of its own and no
// session runtime directory, leaves that directory as empty as it found it.
TEST(TestRunTmpTest, AGuiTestProgramLeavesNothingBehind) {
  testing::TempDir tmp;
  const process::Result run =
      process::Run({.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                             "--gtest_filter=NoSuchSuite.NoSuchTest"},
                    .extraEnv = {{"TMPDIR", tmp.path().string()}, {"XDG_RUNTIME_DIR", ""}}},
                   {}, process::DeadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(run.ok()) << run.error;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, ::testing::IsEmpty());
}

}  // namespace
}  // namespace reelcraft
