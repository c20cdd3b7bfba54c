#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_icon.h"
#include "core/logging.h"
#include "test_support.h"

namespace reelcraft::utils {
namespace {

namespace fs = std::filesystem;
using reelcraft::testing::ReadFile;
using reelcraft::testing::ScopedEnv;
using reelcraft::testing::TempDir;
using reelcraft::testing::WriteFile;

const fs::path kRelativeIcon = fs::path("assets") / "logo" / "RC_Icon.svg";
constexpr char kSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"/>\n";

// Runs the test body in a fresh working directory whose log file is read back afterwards.
class AppIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousCwd_ = fs::current_path();
    fs::current_path(cwd_.path());
    logging::Init();
  }
  void TearDown() override {
    logging::Close();
    fs::current_path(previousCwd_);
  }

  std::string logText() const { return ReadFile(logDir_ / "icon.log"); }

  TempDir cwd_;
  TempDir logDir_;
  ScopedEnv logFile_{"REELCRAFT_LOG_FILE", (logDir_ / "icon.log").string()};
  fs::path previousCwd_;
};

TEST_F(AppIconTest, LoadsTheIconBelowTheWorkingDirectory) {
  fs::create_directories(cwd_.path() / "assets" / "logo");
  WriteFile(cwd_.path() / kRelativeIcon, kSvg);

  const std::optional<IconResource> icon = LoadAppIcon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->name, "RC_Icon.svg");
  EXPECT_EQ(icon->content, kSvg);
  EXPECT_EQ(logText(), "");
}

// Where an installed copy keeps its icon, below a data directory.
const fs::path kInstalledIcon =
    fs::path("icons") / "hicolor" / "scalable" / "apps" / "io.reelcraft.Reelcraft.svg";

fs::path exeDir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Below the working directory, beside the executable, then where an install puts it: the
// data directory next to the executable's (an install moved elsewhere, or into a staging
// root), then the data directory the build was configured for.
TEST_F(AppIconTest, LooksBelowTheWorkingDirectoryBesideTheExecutableThenInTheDataDirectories) {
  EXPECT_EQ(AppIconCandidates(),
            (std::vector<fs::path>{kRelativeIcon, exeDir() / kRelativeIcon,
                                   exeDir().parent_path() / "share" / kInstalledIcon,
                                   fs::path(REELCRAFT_INSTALL_DATADIR) / kInstalledIcon}));
}

TEST_F(AppIconTest, NoIconAnywhereGivesNone) {
  for (const fs::path& stray : AppIconCandidates()) {
    ASSERT_TRUE(stray.is_relative() || !fs::exists(stray)) << "stray icon: " << stray;
  }

  EXPECT_FALSE(LoadAppIcon().has_value());
  EXPECT_EQ(logText(), "");
}

TEST_F(AppIconTest, UnreadableCandidateIsLoggedAndSkipped) {
  // A directory in the icon's place exists but cannot be read as a file.
  fs::create_directories(cwd_.path() / kRelativeIcon);
  const fs::path fallback = cwd_.path() / "other" / "RC_Icon.svg";
  fs::create_directories(fallback.parent_path());
  WriteFile(fallback, kSvg);

  const std::optional<IconResource> icon =
      LoadIconFrom({cwd_.path() / "missing.svg", kRelativeIcon, fallback});
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->name, "RC_Icon.svg");
  EXPECT_EQ(icon->content, kSvg);

  // The real lookup meets the same directory, logs it, and finds nothing else.
  EXPECT_FALSE(LoadAppIcon().has_value());

  const std::vector<std::string> lines = reelcraft::testing::SplitLines(logText());
  ASSERT_EQ(lines.size(), 2U) << logText();
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(" [UI] failed to load icon assets/logo/RC_Icon.svg: Is a directory"),
              std::string::npos)
        << line;
  }
}

}  // namespace
}  // namespace reelcraft::utils
