// Cover pictures copied into the temporary directory, from real PNG and JPEG files made by
// ffmpeg, and the refusals: no frame, a missing file, a file that is not a picture.

#include "core/media/cover_art.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Keeps the pictures and the copies in separate directories: TMPDIR names temp_, so tempFiles
// lists what the code under test left there and none of the sources.
class CoverArtTest : public ::testing::Test {
 protected:
  // A real picture from ffmpeg, in the format its extension names.
  fs::path picture(const std::string& name, const std::string& ext) {
    // ffmpeg chooses the output format by the extension, so the picture is first written under a
    // plain name and then renamed. That is how "no extension" can hold real PNG data.
    const fs::path made = pictures_ / ("made" + ext);
    const auto run =
        testing::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                             "-i", "testsrc2=size=64x48", "-frames:v", "1", made.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    fs::path target = pictures_ / name;
    fs::rename(made, target);
    return target;
  }

  // What the temporary directory holds, by name.
  std::vector<std::string> tempFiles() const {
    // The order of directory entries is unspecified, so the tests rely on the count or on
    // emptiness, not on positions.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Keeps the nine permission bits and drops the file type that st_mode also holds.
    return info.st_mode & 0777;
  }

  // Members are initialised in this order: pictures_ reads picturesDir_ and tmpdir_ reads temp_,
  // so neither may move above its source.
  testing::TempDir temp_;
  testing::TempDir picturesDir_;
  fs::path pictures_ = picturesDir_.path();
  testing::ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
};

TEST_F(CoverArtTest, ImportCopiesThePictureKeepingItsExtensionAsWritten) {
  struct Case {
    std::string name;
    std::string format;  // the extension ffmpeg writes it by
    std::string pattern;
  };
  const Case cases[] = {
      {"cover.png", ".png", R"(reelcraft-cover-import-\d{16,}\.png)"},
      {"Front.JPG", ".jpg", R"(reelcraft-cover-import-\d{16,}\.JPG)"},
      {"scan.jpeg", ".jpeg", R"(reelcraft-cover-import-\d{16,}\.jpeg)"},
      {"no extension", ".png", R"(reelcraft-cover-import-\d{16,})"},
  };
  // The mask can be read only by setting it, so the next call puts the old one straight back. With
  // a mask of 022 a copy should have mode 0644, with 077 it should have 0600.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const Case& c : cases) {
    const fs::path chosen = picture(c.name, c.format);
    const Expected<std::string> imported = importCoverImage(chosen.string());
    ASSERT_TRUE(imported.ok()) << c.name << ": " << imported.error().message;
    EXPECT_EQ(fs::path(*imported).parent_path(), temp_.path()) << c.name;
    EXPECT_TRUE(std::regex_match(fs::path(*imported).filename().string(), std::regex(c.pattern)))
        << *imported;
    // Equal bytes show that the picture is copied and not encoded again.
    EXPECT_EQ(testing::ReadFile(*imported), testing::ReadFile(chosen)) << c.name;
    EXPECT_EQ(permissions(*imported), 0644 & ~mask) << c.name;
  }
  // One file per case: no copy took another's name, and no helper file stayed behind.
  EXPECT_EQ(tempFiles().size(), std::size(cases));
}

TEST_F(CoverArtTest, ImportRefusesWhatIsNotAPictureAndWritesNothing) {
  // The name promises a PNG but the content is text, so the refusal has to come from the content.
  const fs::path text = pictures_ / "notes.png";
  testing::WriteFile(text, "not a picture at all\n");
  const fs::path empty = pictures_ / "empty.jpg";
  testing::WriteFile(empty, "");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // an import that simply opened it would hang the test.
  const fs::path fifo = pictures_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path missing = pictures_ / "gone.png";

  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {text, "not a PNG or JPEG image: " + text.string()},
      {empty, "not a PNG or JPEG image: " + empty.string()},
      {missing, "open " + missing.string() + ": No such file or directory"},
      {pictures_, "open " + pictures_.string() + ": not a regular file"},
      {fifo, "open " + fifo.string() + ": not a regular file"},  // refused without waiting
  };
  for (const Case& c : cases) {
    const Expected<std::string> imported = importCoverImage(c.path.string());
    ASSERT_FALSE(imported.ok()) << c.path;
    EXPECT_EQ(imported.error().message, c.error);
  }
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_EQ(testing::ReadFile(text), "not a picture at all\n");
}

// The peak memory of this process so far, in bytes.
long peakMemory() {
  // Linux gives ru_maxrss in KiB, hence the factor. It is a high-water mark that does not fall
  // again, so two readings show growth and not current use.
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// A huge picture is refused from its size before anything is copied or read whole: the files
// are sparse (a signature, then a hole), so they cost no disk.
TEST_F(CoverArtTest, ImportRefusesAPictureOverTheLimitWithoutReadingIt) {
  struct Case {
    std::string name;
    std::string signature;
    off_t size;
    std::string shown;
  };
  // The signatures are genuine, so the size is the reason for refusal. off_t{3} << 30 is 3 GiB,
  // which would overflow a 32-bit int.
  const Case cases[] = {
      {"huge.png", "\x89PNG\r\n\x1a\n", off_t{3} << 30, "3.0 GiB"},
      {"big.jpg", "\xff\xd8\xff\xe0", off_t{100} << 20, "100.0 MiB"},
  };
  const long before = peakMemory();
  for (const Case& c : cases) {
    const fs::path chosen = pictures_ / c.name;
    testing::WriteFile(chosen, c.signature);
    ASSERT_EQ(::truncate(chosen.c_str(), c.size), 0) << c.name;
    const Expected<std::string> imported = importCoverImage(chosen.string());
    ASSERT_FALSE(imported.ok()) << c.name;
    EXPECT_EQ(imported.error().message,
              "cover picture too large: " + c.shown + " (at most 64 MiB)");
  }
  EXPECT_TRUE(tempFiles().empty());
  // The allowance of 32 MiB is less than a third of the smaller file, so it leaves no room for
  // holding either picture in memory.
  EXPECT_LT(peakMemory() - before, 32L << 20);
}

TEST_F(CoverArtTest, AStoppedImportLeavesNoCopy) {
  const fs::path chosen = picture("cover.png", ".png");
  std::stop_source stop;
  // The stop is requested before the call, so the import meets it from the start, with a picture
  // that would otherwise be accepted.
  stop.request_stop();
  const Expected<std::string> imported = importCoverImage(chosen.string(), stop.get_token());
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().message, "cancelled");
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(CoverArtTest, CaptureCopiesThePreviewFrameOnScreen) {
  const fs::path frame = picture("frame-0003.png", ".png");
  const Expected<std::string> captured = captureCoverFromFrameFile(frame.string());
  ASSERT_TRUE(captured.ok()) << captured.error().message;
  EXPECT_EQ(fs::path(*captured).parent_path(), temp_.path());
  // The whole name must match, with digits right after "reelcraft-cover-", so a name of the import
  // form would fail here.
  EXPECT_TRUE(std::regex_match(fs::path(*captured).filename().string(),
                               std::regex(R"(reelcraft-cover-\d{16,}\.png)")))
      << *captured;
  EXPECT_EQ(testing::ReadFile(*captured), testing::ReadFile(frame));
  EXPECT_TRUE(fs::exists(frame));  // the preview frame stays for the screen
}

TEST_F(CoverArtTest, CaptureWithoutAFrameFails) {
  // An empty path means there is no frame and has its own message; a path whose file has gone gets
  // the system's error for opening it.
  const Expected<std::string> none = captureCoverFromFrameFile("");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "no frame available");

  const fs::path removed = pictures_ / "frame-0001.png";
  const Expected<std::string> gone = captureCoverFromFrameFile(removed.string());
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message, "open " + removed.string() + ": No such file or directory");
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(CoverArtTest, AnUnwritableTemporaryDirectoryIsReported) {
  // Replaces the fixture's TMPDIR with a directory that does not exist. The source picture is
  // still made in pictures_, so the destination alone can fail.
  const testing::ScopedEnv elsewhere("TMPDIR", (temp_.path() / "missing").string());
  const Expected<std::string> imported = importCoverImage(picture("cover.png", ".png").string());
  ASSERT_FALSE(imported.ok());
  // The message must name the destination, not the picture that was chosen.
  EXPECT_TRUE(imported.error().message.starts_with("open " + (temp_.path() / "missing").string()))
      << imported.error().message;
  EXPECT_TRUE(imported.error().message.ends_with(": No such file or directory"));
}

}  // namespace
}  // namespace reelcraft
