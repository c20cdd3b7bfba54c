/*
 * Fixes the rules of the path helpers, which are checked on text alone without creating any files.
 * Clean, Dir and Base are compared side by side on the same inputs, because they treat trailing
 * slashes and dots differently. Join is tested separately, as it must not tidy the folder it is
 * given.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

namespace reelcraft::paths {
namespace {

// Dir cleans what precedes the last slash, so "a/" gives "a". Base drops trailing slashes but does
// not clean, so "a/./b/." ends in "." although its clean form ends in "b".
TEST(PathsTest, CleanDirBaseJoin) {
  const struct {
    const char* in;
    const char* clean;
    const char* dir;
    const char* base;
  } cases[] = {
      {"", ".", ".", "."},
      {"/", "/", "/", "/"},
      {"a", "a", ".", "a"},
      {"/a", "/a", "/", "a"},
      {"a/", "a", "a", "a"},
      {"//a//b//", "/a/b", "/a/b", "b"},
      {"a/./b/.", "a/b", "a/b", "."},
      {"a/../..", "..", ".", ".."},
      {"/../a", "/a", "/", "a"},
      {"../../x/y", "../../x/y", "../../x", "y"},
      {"/tmp/x/cover.png", "/tmp/x/cover.png", "/tmp/x", "cover.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Clean(c.in), c.clean) << '"' << c.in << '"';
    EXPECT_EQ(Dir(c.in), c.dir) << '"' << c.in << '"';
    EXPECT_EQ(Base(c.in), c.base) << '"' << c.in << '"';
  }
  EXPECT_EQ(Clean(Join(".", "x.mp4")), "x.mp4");
  EXPECT_EQ(Clean(Join("/v", "../x.mp4")), "/x.mp4");
  EXPECT_EQ(Clean(Join("", "a//b")), "a/b");

  EXPECT_EQ(StripExtension("My Clip.mkv"), "My Clip");
  EXPECT_EQ(StripExtension("a.tar.gz"), "a.tar");
  EXPECT_EQ(StripExtension("noext"), "noext");
  // The only dot starts the name, so the whole name counts as extension and nothing is left.
  EXPECT_EQ(StripExtension(".hidden"), "");
  EXPECT_EQ(StripExtension("dir.d/file"), "dir.d/file");
}

// If "link" is a symbolic link, "link/.." names the parent of its target, so shortening it as text
// could point to another folder.
TEST(PathsTest, JoinKeepsTheFolderAsGiven) {
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"", "a.mp4", "a.mp4"},   {"./v", "a.mp4", "./v/a.mp4"},         {"v/", "a.mp4", "v/a.mp4"},
      {"/", "a.mp4", "/a.mp4"}, {"link/..", "a.mp4", "link/../a.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(c.dir, c.name), c.joined) << '"' << c.dir << "\" + \"" << c.name << '"';
  }
  EXPECT_EQ(Extension("clip.tar.gz"), ".gz");
  EXPECT_EQ(Extension("a.b/c"), "");
  EXPECT_EQ(Extension("a/.mkv"), ".mkv");
}

}  // namespace
}  // namespace reelcraft::paths
