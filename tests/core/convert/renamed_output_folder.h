#pragma once

// What the conversion tests share that rename the output folder while ffmpeg writes into it
// (testing::FolderMover): the clip, the folder and the finished file's check.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/convert/convert_config.h"
#include "core/media/probe.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft::testing {

inline constexpr double kRenamedRunSeconds = 4;

// clip.mp4 in `dir`: 320x180 and long enough that its conversion at 1080p is caught while
// ffmpeg writes.
inline std::filesystem::path MakeClipToConvertAt1080p(const std::filesystem::path& dir) {
  MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.duration = kRenamedRunSeconds;
  return MakeMediaFixture(dir, "clip.mp4", media);
}

// The output folder `folder` (dir/t7), made empty, and the name it is renamed to, `moved`
// (dir/t7moved), cleared; `settings` convert into it as out.mp4 at 1080p, a re-encode slow
// enough to be caught while ffmpeg writes.
struct RenamedOutputFolder {
  explicit RenamedOutputFolder(const std::filesystem::path& dir)
      : folder(dir / "t7"), moved(dir / "t7moved") {
    std::filesystem::remove_all(moved);
    std::filesystem::create_directory(folder);
    settings.OutputBase = "out";
    settings.OutputFolder = folder.string();
    settings.TargetResolution = "1080p";
  }

  std::filesystem::path folder;
  std::filesystem::path moved;
  convertConfig settings = startConvertConfig();
};

// The run finished into the renamed folder: `output` is the whole clip at 1080p, and nothing
// staged is left beside it.
inline void ExpectConvertedIntoTheMovedFolder(const RenamedOutputFolder& f,
                                              const std::string& output) {
  const Expected<videoSource> converted = probeVideo(output);
  EXPECT_TRUE(converted.ok()) << converted.error().message;
  if (converted) {
    EXPECT_NEAR(converted->Duration, kRenamedRunSeconds, 0.2);
    EXPECT_EQ(converted->Height, 1080);
  }
  EXPECT_TRUE(StagedFiles(f.moved).empty());
}

}  // namespace reelcraft::testing
