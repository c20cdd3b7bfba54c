// "Open Folder" as the desktop receives it: Qt's X11 platform hands the folder's URL to
// xdg-open (a recording one first on PATH here), which must find that very folder, whatever
// bytes its name holds.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "gui/ui/open_folder.h"
#include "log_capture.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft::ui {
namespace {

namespace fs = std::filesystem;

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// The local path a file URL names, as a file manager reads it back: "file://", an empty host,
// then the path with each "%HH" standing for the byte HH. Empty for anything else.
std::string localPathOf(const std::string& url) {
  const std::string scheme = "file://";
  if (!url.starts_with(scheme + "/")) {
    return {};
  }
  std::string path;
  for (std::size_t i = scheme.size(); i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) {
      return {};
    }
    path += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
    i += 2;
  }
  return path;
}

// This program again, on an X server of its own (the disabled test below).
TEST(OpenFolderTest, TheDesktopIsHandedTheFolderByItsOwnBytes) {
  std::string skipped;
  if (!testing::RunDisabledTestOnX11("OpenFolderTest.DISABLED_OnTheServer", skipped)) {
    GTEST_SKIP() << skipped;
  }
}

TEST(OpenFolderTest, DISABLED_OnTheServer) {
  const testing::TempDir dir;
  const testing::TempDir bin;
  const fs::path calls = bin / "calls";
  testing::InstallFakeTool(bin.path(), "xdg-open", "record " + calls.string() + "\n");
  const testing::ScopedPathPrepend path(bin.path());

  const std::vector<std::string> names = {
      "bad\xff\xfename",               // not UTF-8
      "caf\xc3\xa9 \xf0\x9f\x8e\xac",  // UTF-8, with a space
      "100% #1 ?a=b&c",                // what a URL would read as its own syntax
      "nl\nname",
      "plain",
  };
  std::size_t opened = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const fs::path folder = dir.path() / name;
    fs::create_directory(folder);
    const testing::LogCapture log;
    ASSERT_TRUE(OpenFolderOf((folder / "made.mp4").string()));
    ++opened;
    ASSERT_TRUE(testing::Eventually([&] { return testing::RecordedRuns(calls).size() == opened; }));
    const std::vector<std::string> run = testing::RecordedRuns(calls).back();
    ASSERT_EQ(run.size(), 1U);
    const std::string named = localPathOf(run[0]);
    EXPECT_EQ(named, folder.string()) << run[0];
    struct stat info {};
    EXPECT_EQ(::stat(named.c_str(), &info), 0) << run[0];
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << run[0];
    EXPECT_EQ(log.Lines().size(), 1U);
  }
}

}  // namespace
}  // namespace reelcraft::ui
