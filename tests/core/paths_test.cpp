/*
 * Checks the text rules for paths with tables of inputs and expected strings. Clean, Dir and Base
 * all get the same raw input, so their differences show side by side. Join leaves cleaning to its
 * caller, and StagedNamePid is fed what StagedName returns.
 */
#include "core/paths.h"

#include <string>

#include <gtest/gtest.h>

namespace reelcraft::paths {
namespace {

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
    // Dir cuts after the last slash, then cleans: "a/./b/." gives "a/b", while Base gives ".".
    EXPECT_EQ(Dir(c.in), c.dir) << '"' << c.in << '"';
    EXPECT_EQ(Base(c.in), c.base) << '"' << c.in << '"';
  }
  EXPECT_EQ(Clean(Join(".", "x.mp4")), "x.mp4");
  EXPECT_EQ(Clean(Join("/v", "../x.mp4")), "/x.mp4");
  EXPECT_EQ(Clean(Join("", "a//b")), "a/b");

  EXPECT_EQ(StripExtension("My Clip.mkv"), "My Clip");
  EXPECT_EQ(StripExtension("a.tar.gz"), "a.tar");
  EXPECT_EQ(StripExtension("noext"), "noext");
  // The last dot counts even at the start, so nothing remains.
  EXPECT_EQ(StripExtension(".hidden"), "");
  EXPECT_EQ(StripExtension("dir.d/file"), "dir.d/file");
}

// Where link is a symlink, "link/.." is the parent of its target, so shortening it could name
// another folder.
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

// The process id is read back from the names StagedName makes, a name cut short included,
// and from nothing else.
TEST(PathsTest, StagedNamePidReadsTheIdOfAStagedName) {
  // The clip's own "part-7-8" must not be read as the id.
  EXPECT_EQ(StagedNamePid(StagedName("my clip.part-7-8.mp4", 4321, 5)), 4321);
  // 251 + 4 = 255 bytes, the usual file name limit, leaving no room for the id unless the name is
  // cut.
  EXPECT_EQ(StagedNamePid(StagedName(std::string(251, 'n') + ".mp4", 99, 1)), 99);
  EXPECT_EQ(StagedNamePid(StagedName("noext", 12, 3)), 12);
  // In order: no leading dot, an id that isn't a number, no second number, a slash, an id too
  // large.
  for (const char* name : {"clip.part-12-1.mp4", ".clip.part-x-1.mp4", ".clip.part-12.mp4",
                           ".clip.part-12-1/x", ".clip.part-99999999999999999999999-1.mp4"}) {
    EXPECT_EQ(StagedNamePid(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace reelcraft::paths
