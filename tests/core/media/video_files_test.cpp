#include "core/media/video_files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace reelcraft {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(VideoFilesTest, IsVideoFileLooksOnlyAtTheLastExtension) {
  const struct {
    const char* path;
    bool video;
  } cases[] = {
      {"/media/movie.mkv", true}, {"clip.MP4", true},       {"/a/b/Holiday.WebM", true},
      {"x.mpeg", true},           {"x.3gp", true},          {"x.ogv", true},
      {"/a/.mp4", true},                                     // a name that is only an extension
      {"video.mp4.part", false},  {"/a.mp4/readme", false},  // the dot is in a folder name
      {"/a.b/c", false},          {"README", false},        {"", false},
      {"archive.tar.gz", false},  {"song.mp3", false},      {"/dir/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isVideoFile(c.path), c.video) << c.path;
  }
}

// a.MP4, b.txt, sub/c.mkv, sub/deeper/D.Mov, z.avi, with links and an empty folder beside.
class FindVideoFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = (dir / "drop").string();
    fs::create_directories(root + "/sub/deeper");
    fs::create_directories(root + "/empty");
    fs::create_directories(dir / "elsewhere");
    WriteFile(root + "/a.MP4", "");
    WriteFile(root + "/b.txt", "");
    WriteFile(root + "/z.avi", "");
    WriteFile(root + "/sub/c.mkv", "");
    WriteFile(root + "/sub/deeper/D.Mov", "");
    WriteFile(dir / "elsewhere" / "far.mp4", "");
    WriteFile(dir / "notes.txt", "");
  }

  TempDir dir;
  std::string root;
};

TEST_F(FindVideoFilesTest, WalksDepthFirstInByteOrder) {
  // "sub" sorts before "sub.webm" and "Zed.mkv" before "a.MP4" (upper case first).
  WriteFile(root + "/sub.webm", "");
  WriteFile(root + "/Zed.mkv", "");
  const std::vector<std::string> want = {
      root + "/Zed.mkv",          root + "/a.MP4",    root + "/sub/c.mkv",
      root + "/sub/deeper/D.Mov", root + "/sub.webm", root + "/z.avi",
  };
  EXPECT_EQ(findVideoFiles(root), want);
  // A trailing separator on the folder does not double it.
  EXPECT_EQ(findVideoFiles(root + "/").front(), root + "/Zed.mkv");
}

TEST_F(FindVideoFilesTest, LinksAreJudgedByTheirOwnName) {
  fs::create_directory_symlink(dir / "elsewhere", root + "/linked");      // not followed
  fs::create_directory_symlink(dir / "elsewhere", root + "/linked.mkv");  // a video by name
  fs::create_symlink(dir / "notes.txt", root + "/notes.mov");             // a video by name
  fs::create_symlink(dir / "gone.mp4", root + "/dangling.mp4");           // target missing
  fs::create_symlink(dir / "elsewhere" / "far.mp4", root + "/far-link");  // no extension
  const std::vector<std::string> want = {
      root + "/a.MP4",     root + "/dangling.mp4",     root + "/linked.mkv", root + "/notes.mov",
      root + "/sub/c.mkv", root + "/sub/deeper/D.Mov", root + "/z.avi",
  };
  EXPECT_EQ(findVideoFiles(root), want);
}

TEST_F(FindVideoFilesTest, TheDroppedFolderMayItselfBeALink) {
  fs::create_directory_symlink(root, dir / "shortcut");
  const std::string link = (dir / "shortcut").string();
  EXPECT_EQ(findVideoFiles(link),
            (std::vector<std::string>{link + "/a.MP4", link + "/sub/c.mkv",
                                      link + "/sub/deeper/D.Mov", link + "/z.avi"}));
}

// The same file reached again (by its name, through a folder, a link or a hard link) is taken
// once: where it first came, by the path it first came by.
TEST_F(FindVideoFilesTest, DistinctFilesTakesEachFileOnceInFirstOrder) {
  const std::string a = root + "/a.MP4";
  const std::string c = root + "/sub/c.mkv";
  const std::string z = root + "/z.avi";
  fs::create_symlink(a, dir / "link.mp4");
  fs::create_hard_link(z, dir / "hard.avi");
  fs::create_directory_symlink(root + "/sub", dir / "subLink");
  const std::string link = (dir / "link.mp4").string();
  const std::string hard = (dir / "hard.avi").string();
  const std::string missing = (dir / "missing.mp4").string();
  const std::vector<std::string> folder = findVideoFiles(root);  // a.MP4, c.mkv, D.Mov, z.avi
  const auto plus = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> want;
  } cases[] = {
      {"a name twice", {a, c, a}, {a, c}},
      {"a file, then its folder", plus({c}, folder), plus({c}, {a, root + "/sub/deeper/D.Mov", z})},
      {"a folder, then a file in it", plus(folder, {z}), folder},
      {"a link, then its target", {link, a}, {link}},
      {"a hard link, then the other name", {hard, z, c}, {hard, c}},
      {"the same folder through a link", {c, (dir / "subLink" / "c.mkv").string()}, {c}},
      {"a path that cannot be examined, twice", {missing, a, missing}, {missing, a}},
      {"a lexically different spelling", {a, root + "/./sub/../a.MP4"}, {a}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(distinctFiles(c.paths), c.want) << c.what;
  }
}

// A conversion still running beside the videos writes a hidden staged file there: the walk
// leaves it out. Other hidden videos are the user's own and are found as before.
TEST_F(FindVideoFilesTest, StagedOutputsOfRunningConversionsAreLeftOut) {
  WriteFile(root + "/.a-convert.part-1234-1.mp4", "");
  WriteFile(root + "/sub/.c-snippet-17.part-99-12.mp4", "");
  WriteFile(root + "/.holiday.mkv", "");
  WriteFile(root + "/.notes.part-x.mp4", "");  // not the staged form
  const std::vector<std::string> want = {
      root + "/.holiday.mkv", root + "/.notes.part-x.mp4", root + "/a.MP4",
      root + "/sub/c.mkv",    root + "/sub/deeper/D.Mov",  root + "/z.avi",
  };
  EXPECT_EQ(findVideoFiles(root), want);
}

TEST_F(FindVideoFilesTest, MissingOrPlainFileGivesNothing) {
  EXPECT_TRUE(findVideoFiles((dir / "missing").string()).empty());
  EXPECT_TRUE(findVideoFiles(root + "/a.MP4").empty());
}

// Walks as an unprivileged user (root reads every folder whatever its mode): the result
// comes back through a pipe, one path a line.
std::vector<std::string> findAsUnprivileged(const std::string& folder) {
  if (::geteuid() != 0) {
    return findVideoFiles(folder);
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    std::string out;
    for (const std::string& path : findVideoFiles(folder)) {
      out += path + "\n";
    }
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "walker status " << status;
  return testing::SplitLines(text);
}

TEST_F(FindVideoFilesTest, UnreadableFoldersAreSkippedAndTheWalkGoesOn) {
  fs::create_directories(root + "/locked/inner");
  WriteFile(root + "/locked/hidden.mp4", "");
  WriteFile(root + "/locked/inner/deep.mp4", "");
  // Everyone may walk the tree except into "locked".
  for (const fs::path& p : {dir.path(), fs::path(root), fs::path(root + "/sub"),
                            fs::path(root + "/sub/deeper"), fs::path(root + "/empty")}) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(root + "/locked", fs::perms::none);
  EXPECT_EQ(findAsUnprivileged(root),
            (std::vector<std::string>{root + "/a.MP4", root + "/sub/c.mkv",
                                      root + "/sub/deeper/D.Mov", root + "/z.avi"}));
}

}  // namespace
}  // namespace reelcraft
