/*
 * Checks where temporary files go and who cleans them up. TempDirectory and TempFilePath only work
 * out paths from TMPDIR, while MakeTempDirectory creates a directory and records it for removal.
 * Files made under a TempFilePath name have to be recorded by the caller, and RemoveTemporaryFiles
 * then deletes what is on record. That record is shared by the whole process, so one test can see
 * what another left in it.
 */
#include "core/media/temp_paths.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace reelcraft {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// TempDirectory returns TMPDIR as written, but TempFilePath tidies the joined path:
// "/var//scratch/../tmp" with "x.png" becomes "/var/tmp/x.png". An unset and an empty variable
// both mean /tmp.
TEST(TempPathsTest, DirectoryComesFromTmpdirWhenNotEmpty) {
  const struct {
    // nullopt leaves the variable unset, which differs from setting it to an empty string.
    std::optional<std::string> tmpdir;
    const char* directory;
    const char* file;
  } cases[] = {
      {std::nullopt, "/tmp", "/tmp/x.png"},
      {"", "/tmp", "/tmp/x.png"},
      {"/var/scratch", "/var/scratch", "/var/scratch/x.png"},
      {"/var/scratch/", "/var/scratch/", "/var/scratch/x.png"},
      {"/var//scratch/../tmp", "/var//scratch/../tmp", "/var/tmp/x.png"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(TempDirectory(), c.directory) << c.tmpdir.value_or("(unset)");
    EXPECT_EQ(TempFilePath("x.png"), c.file) << c.tmpdir.value_or("(unset)");
  }
}

TEST(TempPathsTest, MakesPrivateDirectoriesWithTheirOwnSuffix) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.path().string());
  const Expected<std::string> first = MakeTempDirectory("reelcraft-frames-");
  const Expected<std::string> second = MakeTempDirectory("reelcraft-frames-");
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_NE(*first, *second);
  for (const std::string& dir : {*first, *second}) {
    EXPECT_EQ(fs::path(dir).parent_path(), tmp.path());
    const std::string name = fs::path(dir).filename().string();
    // The six X's stand for the random suffix: 17 characters of prefix plus 6 make 23.
    EXPECT_EQ(name.size(), std::string("reelcraft-frames-XXXXXX").size()) << name;
    EXPECT_TRUE(name.starts_with("reelcraft-frames-")) << name;
    // Read, write and search for the owner and nothing for anyone else, that is mode 0700.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

TEST(TempPathsTest, RelativeTmpdirGivesAnAbsoluteDirectory) {
  TempDir tmp;
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  fs::create_directory("-scratch");
  // The lambda limits the changed TMPDIR to this one call.
  Expected<std::string> dir = [] {
    ScopedEnv env("TMPDIR", "-scratch");
    return MakeTempDirectory("reelcraft-frames-");
  }();
  // Goes before the ASSERT, which could return and leave the process inside a directory about to
  // be deleted. The path must hold after this change too, hence the need for an absolute one.
  fs::current_path(old);
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  EXPECT_EQ(fs::path(*dir).parent_path(), tmp.path() / "-scratch");
}

TEST(TempPathsTest, MissingTemporaryDirectoryIsTheSystemsError) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", (tmp / "gone").string());
  const Expected<std::string> dir = MakeTempDirectory("reelcraft-frames-");
  ASSERT_FALSE(dir.ok());
  EXPECT_NE(dir.error().message.find("No such file or directory"), std::string::npos)
      << dir.error().message;
  // The message must also name the directory, so that a wrong TMPDIR can be recognised.
  EXPECT_NE(dir.error().message.find((tmp / "gone").string()), std::string::npos);
}

// What the process made goes at exit, and nothing else: not a file named like its own, nor a
// file made by someone else under a name the process had used and removed already.
TEST(TempPathsTest, RemovesOnlyWhatWasRecorded) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.path().string());
  RemoveTemporaryFiles();  // what earlier tests of this program recorded
  const Expected<std::string> frames = MakeTempDirectory("reelcraft-frames-");
  ASSERT_TRUE(frames.ok()) << frames.error().message;
  // Goes with its directory and is not counted separately.
  testing::WriteFile(fs::path(*frames) / "frame-001.png", "frame");
  const std::string cover = TempFilePath("reelcraft-cover-1.png");
  testing::WriteFile(cover, "ours");
  RecordTemporaryFile(cover);
  const std::string early = TempFilePath("reelcraft-cover-2.png");
  testing::WriteFile(early, "ours, removed early");
  RecordTemporaryFile(early);
  // Deletes the file and drops it from the record, so the new file of that name written next is
  // left alone.
  RemoveTemporaryFile(early);
  EXPECT_FALSE(fs::exists(early));
  testing::WriteFile(early, "someone else's now");
  const std::string lookAlike = TempFilePath("reelcraft-cover-3.png");
  testing::WriteFile(lookAlike, "never ours");

  // The two are the frames directory, recorded by MakeTempDirectory itself, and the first cover.
  EXPECT_EQ(RemoveTemporaryFiles(), 2);
  EXPECT_FALSE(fs::exists(*frames));
  EXPECT_FALSE(fs::exists(cover));
  EXPECT_EQ(testing::ReadFile(early), "someone else's now");
  EXPECT_EQ(testing::ReadFile(lookAlike), "never ours");
  EXPECT_EQ(RemoveTemporaryFiles(), 0);  // forgotten once removed
}

}  // namespace
}  // namespace reelcraft
