// Outputs written to a chosen folder instead of beside their source: the paths every kind of
// run names, and the refusal of a folder that is missing or cannot be written to before
// anything runs or is queued.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/batch_outputs.h"
#include "core/convert/convert_config.h"
#include "core/convert/direct_run.h"
#include "core/convert/job_creation.h"
#include "core/convert/snippet_args.h"
#include "core/paths.h"
#include "core/queue/queue.h"
#include "gui_loop.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The runner returns a default Status at once and touches no file, so a test can inspect what was
// queued without a conversion running behind it.
queue::Queue idleQueue() {
  return queue::Queue([](const std::stop_token&, const queue::Job&, const queue::ProgressFunc&) {
    return Status{};
  });
}

// Changes nothing but the folder in the starting settings, so a difference in an output path comes
// from the folder alone.
convertConfig writingTo(const std::string& folder) {
  convertConfig settings = startConvertConfig();
  settings.OutputFolder = folder;
  return settings;
}

// The three ways of naming an output are checked against the same source and folder, because each
// builds its path through a different function. The folder text is normalised before the name is
// joined to it: "/out//sub/" gives "/out/sub/clip-convert.mp4", with neither the doubled nor the
// trailing slash surviving.
TEST(OutputFolderTest, EveryOutputGoesToTheFolderWhenOneIsChosen) {
  videoSource source;
  source.Path = "/videos/My Clip.mkv";
  source.DisplayName = "My Clip.mkv";
  const struct {
    const char* folder;
    const char* output;
    const char* snippet;
    const char* batch;
  } cases[] = {
      {"", "/videos/clip-convert.mp4", "/videos/My Clip-snippet-7.mp4",
       "/videos/My Clip-converted.mp4"},
      {"/out", "/out/clip-convert.mp4", "/out/My Clip-snippet-7.mp4", "/out/My Clip-converted.mp4"},
      {"/out//sub/", "/out/sub/clip-convert.mp4", "/out/sub/My Clip-snippet-7.mp4",
       "/out/sub/My Clip-converted.mp4"},
  };
  for (const auto& c : cases) {
    convertConfig settings = writingTo(c.folder);
    // Used by OutputPath alone. The snippet and batch names come from the source's stem, so "My
    // Clip.mkv" gives "My Clip-snippet-7.mp4" and "My Clip-converted.mp4" whatever the base is.
    settings.OutputBase = "clip-convert";
    EXPECT_EQ(settings.OutputPath(source.Path), c.output) << c.folder;
    EXPECT_EQ(buildSnippetCommand(source, settings, 7).OutputPath, c.snippet) << c.folder;
    EXPECT_EQ(batchOutputFor(source.Path, ".mp4", 1, settings.OutputFolder).path, c.batch)
        << c.folder;
  }
}

// The prefix depends on the complete path, not on the file name. Folder "/elsewhere" and base
// "clip" make "/elsewhere/clip.mp4", which equals the first source and so becomes
// "converted-clip.mp4"; the second source has the same name in another folder, so the plain name
// stands.
TEST(OutputFolderTest, AnOutputInTheFolderThatIsTheSourceGetsThePrefix) {
  convertConfig settings = writingTo("/elsewhere");
  settings.OutputBase = "clip";
  EXPECT_EQ(settings.OutputPath("/elsewhere/clip.mp4"), "/elsewhere/converted-clip.mp4");
  EXPECT_EQ(settings.OutputPath("/videos/clip.mp4"), "/elsewhere/clip.mp4");
}

TEST(OutputFolderTest, AFolderThatCannotTakeOutputsIsRefusedWithItsReason) {
  testing::TempDir dir;
  // One plain file serves two cases: named as the folder itself it is "not a folder", while a path
  // below it is reported as a folder that does not exist.
  testing::WriteFile(dir / "file", "not a folder");
  const std::string missing = (dir / "gone").string();
  const std::string file = (dir / "file").string();
  const struct {
    std::string folder;
    std::string error;  // empty: accepted; the reason's start otherwise
  } cases[] = {
      {"", ""},
      {dir.path().string(), ""},
      {missing, "output folder does not exist: " + missing},
      {(dir / "file" / "below").string(),
       "output folder does not exist: " + (dir / "file" / "below").string()},
      {file, "output folder is not a folder: " + file},
      // Not even root may create files there (the system's reason follows).
      {"/proc/1", "cannot write in output folder /proc/1: "},
  };
  for (const auto& c : cases) {
    const Status checked = writingTo(c.folder).CheckOutputFolder();
    const std::string error = checked ? std::string() : checked.error().message;
    // An accepted folder must give no message at all. A prefix test alone would not show that,
    // since every string starts with an empty one.
    EXPECT_TRUE(c.error.empty() ? error.empty() : error.starts_with(c.error))
        << c.folder << ": " << error;
    // The system's reason varies, so its text is not compared, but it has to be there: a message
    // that stopped right after "/proc/1: " would still pass the prefix check above.
    EXPECT_NE(error.ends_with(": "), true) << error;
  }
}

// The direct run, the single queue add and the batch add are separate entry points, and each has
// to check the folder itself. All three get the same settings here and must give the same reason.
TEST(OutputFolderTest, AMissingFolderStartsNoRunAndQueuesNoJob) {
  testing::TempDir dir;
  const std::string missing = (dir / "gone").string();
  const convertConfig settings = writingTo(missing);
  videoSource source;
  source.Path = (dir / "clip.mp4").string();
  const std::string why = "output folder does not exist: " + missing;

  testing::DirectHarness h;
  EXPECT_FALSE(h.Start(settings, &source));
  // The direct run puts "convert failed: " before the reason. The queue functions below hand the
  // reason back bare, so a change to the shared message shows up in both forms.
  EXPECT_EQ(h.dialogs, (std::vector<dialogRequest>{{dialogRequest::Kind::Error, "Conversion Failed",
                                                    "convert failed: " + why}}));
  // A refused start must leave the engine idle, with no task left behind, or the next run would
  // find it busy.
  EXPECT_FALSE(h.engine.convertBusy());
  EXPECT_EQ(h.engine.liveTasks(), 0);

  queue::Queue jobs = idleQueue();
  const Expected<std::string> added = addConvertToQueue(jobs, settings, &source);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, why);

  // The batch is refused before any file is probed (these do not even exist).
  const batchAddResult batch = batchAddToQueue(jobs, settings, {source.Path, "/nowhere.mkv"});
  EXPECT_EQ(batch.added, 0);
  // The refusal concerns the batch as a whole, so no single file is listed as failed and there are
  // no videos to load. The reason reaches the user through the dialog alone.
  EXPECT_FALSE(batch.LoadsVideos());
  EXPECT_TRUE(batch.failedNames.empty());
  EXPECT_EQ(batch.Dialog(), (dialogRequest{dialogRequest::Kind::Error, "Batch Add Failed", why}));
  // Checked last so that it covers both the single add and the batch.
  EXPECT_TRUE(jobs.List().empty());
}

TEST(OutputFolderTest, ABatchNamesItsOutputsInTheFolderAroundWhatIsThere) {
  testing::TempDir sources;
  testing::TempDir out;
  testing::MediaFixture tiny;
  // A very small, short clip keeps the test quick; the names are what matters here, not the
  // picture.
  tiny.width = 64;
  tiny.height = 48;
  tiny.duration = 0.2;
  const std::string a = testing::MakeMediaFixture(sources.path(), "a.mp4", tiny).string();
  const std::string b = testing::MakeMediaFixture(sources.path(), "b.mov", tiny).string();
  // Takes the first name that a.mp4 would get. The batch must step to "a-converted-2.mp4", while
  // b.mov, whose name is free, gets "b-converted.mp4" without a number.
  testing::WriteFile(out / "a-converted.mp4", "an earlier conversion");

  queue::Queue jobs = idleQueue();
  const batchAddResult batch = batchAddToQueue(jobs, writingTo(out.path().string()), {a, b});
  ASSERT_EQ(batch.added, 2);
  std::vector<std::string> outputs;
  // The paths are compared in list order, so this also requires the jobs to be listed in the order
  // their sources were given.
  for (const queue::JobRef& job : jobs.List()) {
    outputs.push_back(job->OutputFile);
  }
  EXPECT_EQ(outputs, (std::vector<std::string>{(out / "a-converted-2.mp4").string(),
                                               (out / "b-converted.mp4").string()}));
  // Numbering around the file has to leave its content alone, and no output may turn up beside the
  // source either.
  EXPECT_EQ(testing::ReadFile(out / "a-converted.mp4"), "an earlier conversion");
  EXPECT_FALSE(fs::exists(sources / "a-converted.mp4"));
}

TEST(OutputFolderTest, ADirectRunWritesIntoTheFolder) {
  testing::TempDir sources;
  testing::TempDir out;
  testing::MediaFixture tiny;
  tiny.width = 64;
  tiny.height = 48;
  tiny.duration = 0.5;
  const fs::path clip = testing::MakeMediaFixture(sources.path(), "clip.mp4", tiny);
  videoSource source;
  source.Path = clip.string();
  // Set by hand to the fixture's length, as the source is filled in here rather than loaded.
  source.Duration = 0.5;
  convertConfig settings = writingTo(out.path().string());
  settings.OutputBase = "clip-convert";

  testing::DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &source));
  // The run has to finish before the dialogs and the folder are looked at, because the saved
  // message and the output are its results.
  ASSERT_TRUE(h.RunToEnd());
  const std::string output = (out / "clip-convert.mp4").string();
  // The dialog carries the output path twice, once inside the message and once as a field of its
  // own.
  EXPECT_EQ(h.dialogs, (std::vector<dialogRequest>{
                           {dialogRequest::Kind::Info, "Convert", "Saved " + output, output}}));
  EXPECT_TRUE(fs::exists(output));
  EXPECT_FALSE(fs::exists(sources / "clip-convert.mp4"));
}

}  // namespace
}  // namespace reelcraft
