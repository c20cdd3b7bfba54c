#include "core/convert/output_guard.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The output is compared with the inputs as files, not as texts: whatever name reaches the
// input refuses it, and a name that reaches nothing yet refuses nothing.
TEST(OutputGuardTest, RefusesAnOutputThatIsOneOfTheInputs) {
  testing::TempDir dir;
  testing::WriteFile(dir / "in.mp4", "source");
  testing::WriteFile(dir / "cover.png", "picture");
  testing::WriteFile(dir / "other.mp4", "another file");
  fs::create_directory(dir / "sub");
  fs::create_symlink("in.mp4", dir / "link.mp4");
  fs::create_hard_link(dir / "cover.png", dir / "hard.png");
  fs::create_symlink("missing.mp4", dir / "dangling.mp4");
  const std::string in = (dir / "in.mp4").string();
  const std::string cover = (dir / "cover.png").string();

  const struct {
    const char* name;
    std::string output;
    bool refused;
  } cases[] = {
      {"a new file", (dir / "new.mp4").string(), false},
      {"another existing file", (dir / "other.mp4").string(), false},
      {"the source itself", in, true},
      {"the source spelled otherwise", (dir / "sub/.//../in.mp4").string(), true},
      {"a symbolic link to the source", (dir / "link.mp4").string(), true},
      {"a hard link of the cover picture", (dir / "hard.png").string(), true},
      {"a link to nothing yet", (dir / "dangling.mp4").string(), false},
  };
  for (const auto& c : cases) {
    const Status status = refuseOverwritingInputs(c.output, {in, "", cover});
    EXPECT_EQ(!status.ok(), c.refused) << c.name;
    if (!status.ok()) {
      EXPECT_EQ(status.error().message, "output would overwrite the input: " + c.output) << c.name;
    }
  }
  EXPECT_EQ(sameFileAs((dir / "hard.png").string(), {in, cover}), cover);
  EXPECT_EQ(sameFileAs(in, {}), std::nullopt);
}

}  // namespace
}  // namespace reelcraft
