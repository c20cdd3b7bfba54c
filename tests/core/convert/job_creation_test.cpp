/*
 * Checks how convert jobs get into the queue, one at a time from the form or as a batch from a
 * list of paths. singleConvertJob builds a job that addConvertToQueue hands to the queue.
 * batchAddToQueue probes the paths, finds each file an output name that is not taken, settles
 * deinterlacing by source and adds a job for each file that could be probed; its result then
 * supplies the dialog and the sources. The queue never runs, so the tests read the jobs back
 * through List and no conversion takes place. Batches do probe, so those tests need real clips on
 * disk or a fake ffprobe put first in PATH.
 */
#include "core/convert/job_creation.h"

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/job_config.h"
#include "core/paths.h"
#include "core/queue/queue.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

using queue::JobRef;
using testing::MediaFixture;

// A queue whose worker is never started: the tests only look at what was added.
queue::Queue idleQueue() {
  return queue::Queue([](const std::stop_token&, const queue::Job&, const queue::ProgressFunc&) {
    return Status{};
  });
}

// Describes a source without creating or probing a file, which is enough for single jobs: they
// take the source as it is given. Batches start from paths instead and probe them.
videoSource sourceAt(const std::string& path) {
  videoSource v;
  v.Path = path;
  v.Width = 640;
  v.Height = 480;
  v.Duration = 12.5;
  return v;
}

// The name typed in the form is trimmed for the file name but stored untouched: " -dash " gives
// -dash.mov while the map keeps the spaces. A name of spaces only becomes "converted", and one
// that would lead back to the input gets the prefix "converted-".
TEST(SingleConvertJobTest, OutputNamesTitlesAndDescriptions) {
  const struct {
    const char* source;
    const char* outputBase;
    const char* format;
    const char* output;
    const char* title;
    const char* description;
  } cases[] = {
      {"/videos/clip.mkv", "clip-convert", "MP4 (H.264)", "/videos/clip-convert.mp4",
       "Convert clip.mkv", "Output: clip.mkv → clip-convert.mp4"},
      {"/videos/clip.mkv", "   ", "MKV (H.265)", "/videos/converted.mkv", "Convert clip.mkv",
       "Output: clip.mkv → converted.mkv"},
      // The output would be the input itself.
      {"/v/clip.mp4", "clip", "MP4 (H.264)", "/v/converted-clip.mp4", "Convert clip.mp4",
       "Output: clip.mp4 → converted-clip.mp4"},
      {"/v/My \"odd\" ünï.mov", " -dash ", "MOV (ProRes)", "/v/-dash.mov",
       "Convert My \"odd\" ünï.mov", "Output: My \"odd\" ünï.mov → -dash.mov"},
  };
  for (const auto& c : cases) {
    convertConfig settings = startConvertConfig();
    settings.OutputBase = c.outputBase;
    settings.SelectedFormat = *findFormatOption(c.format);
    const videoSource source = sourceAt(c.source);
    const Expected<queue::Job> job = singleConvertJob(settings, &source);
    ASSERT_TRUE(job.ok()) << job.error().message;
    EXPECT_EQ(job->Type, "convert");
    EXPECT_EQ(job->Title, c.title);
    EXPECT_EQ(job->Description, c.description);
    EXPECT_EQ(job->InputFile, c.source);
    EXPECT_EQ(job->OutputFile, c.output);
    // The paths stand both in the job's own fields and in its map, and the two must agree:
    // readConvertJobConfig, which prepares the conversion, sees only the map.
    EXPECT_EQ(job->Config.Text("inputPath"), c.source);
    EXPECT_EQ(job->Config.Text("outputPath"), c.output);
    EXPECT_EQ(job->Config.Text("outputBase"), c.outputBase);  // as typed
    EXPECT_EQ(job->Config.Int("sourceWidth"), 640);
    EXPECT_EQ(job->Config.Real("sourceDuration"), 12.5);
    // Left for Add to fill.
    EXPECT_EQ(job->ID, "");
    EXPECT_EQ(job->Status, queue::JobStatus::Empty);
    EXPECT_EQ(job->Priority, 0);
  }
}

// The ID and the Pending status, both left blank by singleConvertJob, are filled in by the queue
// on adding; the ID returned is the one the listed job carries.
TEST(AddConvertToQueueTest, AddsTheJobAndLogsItsID) {
  testing::LogCapture log;
  queue::Queue jobs = idleQueue();
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "clip-convert";
  const videoSource source = sourceAt("/videos/clip.mkv");

  const Expected<std::string> id = addConvertToQueue(jobs, settings, &source);
  ASSERT_TRUE(id.ok()) << id.error().message;
  const std::vector<JobRef> listed = jobs.List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->ID, *id);
  EXPECT_EQ(listed[0]->Status, queue::JobStatus::Pending);
  EXPECT_EQ(listed[0]->OutputFile, "/videos/clip-convert.mp4");
  EXPECT_FALSE(jobs.IsRunning());  // adding does not start the queue

  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[SYS] added convert job to queue: " + *id),
            lines.end());
}

// A null source is a valid call with an error as its answer, and it must fail before anything
// reaches the queue.
TEST(AddConvertToQueueTest, WithoutASourceNothingIsQueued) {
  queue::Queue jobs = idleQueue();
  const Expected<std::string> id = addConvertToQueue(jobs, startConvertConfig(), nullptr);
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().message, "no video loaded");
  EXPECT_TRUE(jobs.List().empty());
}

// The output goes into the folder of the source, so a name with a slash could lead elsewhere:
// "../escaped" beside /videos/clip.mkv would mean a file outside /videos. Such names are refused,
// not shortened, and the message repeats the name as typed.
TEST(AddConvertToQueueTest, AnOutputNameThatIsAPathIsRefused) {
  queue::Queue jobs = idleQueue();
  const videoSource source = sourceAt("/videos/clip.mkv");
  for (const char* name : {"../escaped", "sub/clip", "/tmp/clip"}) {
    SCOPED_TRACE(name);
    convertConfig settings = startConvertConfig();
    settings.OutputBase = name;
    const Expected<std::string> id = addConvertToQueue(jobs, settings, &source);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().message, std::string("output name must not contain \"/\": ") + name);
  }
  EXPECT_TRUE(jobs.List().empty());
}

// Only the last extension is cut off, so clip.tar.gz keeps "clip.tar", and a dot in a folder's
// name does not count. The folder part is tidied, with /a//b/./ becoming /a/b/, but a relative
// path stays relative. Names already taken play no part here; batchAddToQueue adds the numbers.
TEST(BatchOutputTest, NamesBesideTheInput) {
  const struct {
    const char* path;
    const char* ext;
    const char* base;
    const char* output;
  } cases[] = {
      {"/a/one.mov", ".mkv", "one-converted", "/a/one-converted.mkv"},
      {"/a/two.avi", ".mkv", "two-converted", "/a/two-converted.mkv"},
      {"/a/raw", ".mp4", "raw-converted", "/a/raw-converted.mp4"},
      {"/a.b/raw", ".mp4", "raw-converted", "/a.b/raw-converted.mp4"},  // the dot is a folder's
      {"/a/clip.tar.gz", ".mp4", "clip.tar-converted", "/a/clip.tar-converted.mp4"},
      {"/a/clip.mp4", ".mp4", "clip-converted", "/a/clip-converted.mp4"},
      {"relative name.mkv", ".mpg", "relative name-converted", "relative name-converted.mpg"},
      {"/a//b/./c.mkv", ".mp4", "c-converted", "/a/b/c-converted.mp4"},
  };
  for (const auto& c : cases) {
    const batchOutput out = batchOutputFor(c.path, c.ext);
    EXPECT_EQ(out.base, c.base) << c.path;
    EXPECT_EQ(out.path, c.output) << c.path;
  }
}

// Every path of the batch counts as taken before any name is given out, and so does each name once
// it is given. For example x.mkv finds x-converted.mp4 among the sources and takes -2, and x.mov,
// wanting the same name, finds both taken and gets -3.
TEST(BatchAddToQueueTest, NoOutputOverwritesASourceOrAnotherOutputOfTheBatch) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "real");
  // Gives the files in real a second path through link. real/z.mkv would usually write
  // real/z-converted.mp4, which is the source listed as link/z-converted.mp4, so comparing the
  // paths as text would not show the clash.
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  MediaFixture tiny;
  tiny.width = 64;
  tiny.height = 48;
  tiny.duration = 0.2;
  auto clip = [&](const std::string& name) {
    return testing::MakeMediaFixture(dir.path(), name, tiny).string();
  };
  // Made once and listed twice below. Each listing gets a job of its own, the second with the name
  // y-converted-2.mp4.
  const std::string y = clip("y.mp4");
  const std::vector<std::string> paths = {
      clip("x.mkv"),
      clip("x-converted.mp4"),  // the usual output of x.mkv
      clip("x.mov"),            // wants the same output as x.mkv
      clip("real/z.mkv"),
      clip("link/z-converted.mp4"),  // the usual output of real/z.mkv, reached another way
      y,
      y,  // the same file twice
      clip("w.mkv"),
      (dir / "w-converted.mp4").string(),  // missing: no job, but still no output's name
  };
  const struct {
    const char* output;
    const char* base;
  } expected[] = {
      {"x-converted-2.mp4", "x-converted-2"},
      {"x-converted-converted.mp4", "x-converted-converted"},
      {"x-converted-3.mp4", "x-converted-3"},
      {"real/z-converted-2.mp4", "z-converted-2"},
      {"link/z-converted-converted.mp4", "z-converted-converted"},
      {"y-converted.mp4", "y-converted"},
      {"y-converted-2.mp4", "y-converted-2"},
      {"w-converted-2.mp4", "w-converted-2"},
  };

  queue::Queue jobs = idleQueue();
  const batchAddResult result = batchAddToQueue(jobs, startConvertConfig(), paths);
  EXPECT_EQ(result.failedNames, std::vector<std::string>{"w-converted.mp4"});
  const std::vector<JobRef> listed = jobs.List();
  // Nine paths give eight jobs. The one that fails is the last, which is why listed[i] can be
  // compared with paths[i] below.
  ASSERT_EQ(listed.size(), std::size(expected));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i]->InputFile, paths[i]);
    EXPECT_EQ(listed[i]->OutputFile, (dir / expected[i].output).string()) << paths[i];
    EXPECT_EQ(listed[i]->Config.Text("outputPath"), listed[i]->OutputFile);
    EXPECT_EQ(listed[i]->Config.Text("outputBase"), expected[i].base);
    EXPECT_EQ(listed[i]->Description,
              "Output: " + paths::Base(paths[i]) + " \u2192 " + paths::Base(expected[i].output));
  }
}

// A batch never asks and never replaces: beside a file that carries its usual output name (a
// finished conversion, an unrelated file, a dangling link), or the output of a job still to
// run, it takes the next free name. Finished and failed jobs' outputs hold no name.
TEST(BatchAddToQueueTest, TakesTheNextFreeNameBesideExistingAndQueuedOutputs) {
  testing::TempDir dir;
  MediaFixture tiny;
  tiny.width = 64;
  tiny.height = 48;
  tiny.duration = 0.2;
  auto clip = [&](const std::string& name) {
    return testing::MakeMediaFixture(dir.path(), name, tiny).string();
  };
  const std::vector<std::string> paths = {clip("a.mp4"), clip("b.mp4"), clip("c.mp4"),
                                          clip("d.mp4"), clip("e.mp4")};
  // The content is no video, and that does not matter: a name is taken as soon as something on
  // disk carries it.
  testing::WriteFile(dir / "a-converted.mp4", "an earlier conversion");
  testing::WriteFile(dir / "a-converted-2.mp4", "and another");
  // The target does not exist, so a check that follows links would find nothing at this name. The
  // link itself must still count as taken.
  std::filesystem::create_symlink("nowhere.mp4", dir / "b-converted.mp4");
  queue::Queue jobs = idleQueue();
  // Puts in a job that has its status already. The names expected below rest on the queue keeping
  // that status on adding.
  auto queued = [&](const std::string& output, queue::JobStatus status) {
    queue::Job job = convertJob(paths[0], (dir / output).string(), {});
    job.Status = status;
    jobs.Add(std::move(job));
  };
  queued("c-converted.mp4", queue::JobStatus::Pending);
  queued("d-converted.mp4", queue::JobStatus::Paused);
  // No file of this name exists on disk, and a completed job does not hold it, so the batch may
  // use e-converted.mp4 again. Had the conversion left its file there, the file would hold the
  // name.
  queued("e-converted.mp4", queue::JobStatus::Completed);

  batchAddToQueue(jobs, startConvertConfig(), paths);
  std::vector<std::string> outputs;
  for (const JobRef& job : jobs.List()) {
    outputs.push_back(paths::Base(job->OutputFile));
  }
  // The three jobs queued by hand come first, then the batch in path order. For a.mp4 both
  // a-converted.mp4 and a-converted-2.mp4 are on disk, so the search goes on to -3.
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"c-converted.mp4", "d-converted.mp4", "e-converted.mp4",
                                      "a-converted-3.mp4", "b-converted-2.mp4", "c-converted-2.mp4",
                                      "d-converted-2.mp4", "e-converted.mp4"}));
  EXPECT_EQ(testing::ReadFile(dir / "a-converted.mp4"), "an earlier conversion");
  EXPECT_EQ(testing::ReadFile(dir / "a-converted-2.mp4"), "and another");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "b-converted.mp4"));
}

// As long as the user has not chosen, the setting's value is ignored and the probed source
// decides, in both directions: a progressive file turns it off and an interlaced one turns it on.
// Once chosen, the value holds for every file of the batch.
TEST(BatchAddToQueueTest, EachJobDeinterlacesAsItsOwnSourceNeedsUnlessTheUserChose) {
  testing::TempDir dir;
  MediaFixture tiny;
  tiny.width = 64;
  tiny.height = 48;
  tiny.duration = 0.2;
  const std::string progressive =
      testing::MakeMediaFixture(dir.path(), "progressive.mp4", tiny).string();
  // Set only after the first clip is made, since both come from the same recipe.
  tiny.interlaced = true;
  const std::string interlaced =
      testing::MakeMediaFixture(dir.path(), "interlaced.mkv", tiny).string();

  const struct {
    const char* name;
    bool chosen;
    bool value;
    bool progressiveJob, interlacedJob;
  } cases[] = {
      // The start settings (deinterlacing on, nobody chose it): each source decides.
      {"start settings", false, true, false, true},
      {"default off", false, false, false, true},
      {"user chose on", true, true, true, true},
      {"user chose off", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    convertConfig settings = startConvertConfig();
    settings.InverseTelecine = c.value;
    settings.InverseTelecineChosen = c.chosen;
    queue::Queue jobs = idleQueue();
    ASSERT_EQ(batchAddToQueue(jobs, settings, {progressive, interlaced}).added, 2);
    const std::vector<JobRef> listed = jobs.List();
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& [job, want] :
         {std::pair{listed[0], c.progressiveJob}, std::pair{listed[1], c.interlacedJob}}) {
      EXPECT_EQ(job->Config.Bool("inverseTelecine"), want) << job->InputFile;
      // The flag in the map is not the end of it: the job is read back and its arguments built, to
      // see that the deinterlacing filter really follows the flag.
      const Expected<queuedConversion> read = readConvertJobConfig(job->Config);
      ASSERT_TRUE(read.ok());
      const std::vector<std::string> args = buildConvertArgs(read->settings, read->inputs);
      // Searched for as a part of each argument, because the filter may share one argument with
      // others in a chain.
      const bool yadif = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a.find("yadif") != std::string::npos;
      });
      EXPECT_EQ(yadif, want) << job->InputFile;
    }
  }
}

// The choice belongs to the source it was made for. A null source changes nothing, while a real
// one sets the value from its field order and clears the flag, so that a later batch decides by
// source again.
TEST(ApplyInverseDefaultsTest, ANewSourceForgetsTheUsersChoice) {
  convertConfig settings = startConvertConfig();
  settings.InverseTelecineChosen = true;
  applyInverseDefaults(settings, nullptr);
  EXPECT_TRUE(settings.InverseTelecineChosen);
  videoSource progressive;
  progressive.FieldOrder = "progressive";
  applyInverseDefaults(settings, &progressive);
  EXPECT_FALSE(settings.InverseTelecine);
  EXPECT_FALSE(settings.InverseTelecineChosen);
  EXPECT_FALSE(startConvertConfig().InverseTelecineChosen);
  EXPECT_FALSE(resetConvertConfig().InverseTelecineChosen);
}

// The kind of dialog depends on whether anything was added, not on whether anything failed: two
// added and one failed is still Info, and only a batch that added nothing is an Error.
TEST(BatchAddResultTest, DialogTexts) {
  const struct {
    int added;
    std::vector<std::string> failed;
    dialogRequest dialog;
  } cases[] = {
      {3, {}, {dialogRequest::Kind::Info, "Batch Add", "Added 3 video(s) to the queue!"}},
      {2,
       {"bad.mp4"},
       {dialogRequest::Kind::Info, "Batch Add",
        "Added 2 video(s) to the queue!\n\n1 file(s) failed to analyze:\nbad.mp4"}},
      {0,
       {"x.mp4", "y z.avi"},
       {dialogRequest::Kind::Error, "Batch Add Failed",
        "Failed to analyze 2 file(s):\nx.mp4, y z.avi"}},
  };
  for (const auto& c : cases) {
    // The sources are left empty on purpose of the table: the dialog and LoadsVideos have to get
    // by with the count and the names, so three added with no sources still says that videos are
    // to be loaded.
    const batchAddResult result{.added = c.added, .failedNames = c.failed, .sources = {}};
    EXPECT_EQ(result.Dialog(), c.dialog);
    EXPECT_EQ(result.LoadsVideos(), c.added > 0);
  }
}

TEST(BatchAddToQueueTest, QueuesEveryFileThatProbesWithTheBatchNaming) {
  testing::TempDir dir;
  MediaFixture tiny;
  tiny.width = 160;
  tiny.height = 90;
  tiny.duration = 0.2;
  const std::string one = testing::MakeMediaFixture(dir.path(), "one.mov", tiny).string();
  // Placed between the two good files in the batch, so that a failure which stopped the batch
  // would lose the second clip.
  const std::string bad = (dir / "bad.mp4").string();
  testing::WriteFile(bad, "not a video");
  // A different width for each clip shows that a job carries the size of its own source and not
  // that of the file before it.
  tiny.width = 128;
  const std::string two = testing::MakeMediaFixture(dir.path(), "two clip.mkv", tiny).string();

  testing::LogCapture log;
  queue::Queue jobs = idleQueue();
  convertConfig settings = startConvertConfig();
  settings.SelectedFormat = *findFormatOption("MKV (H.265)");
  // Neither this nor the output base may reach the jobs: the cover ends up empty and the base is
  // made from each file's name.
  settings.CoverArtPath = "/tmp/cover.png";
  settings.OutputBase = "ignored by a batch";

  const batchAddResult result = batchAddToQueue(jobs, settings, {one, bad, two});
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(result.failedNames, std::vector<std::string>{"bad.mp4"});

  const std::vector<JobRef> listed = jobs.List();
  ASSERT_EQ(listed.size(), 2u);
  const struct {
    std::string input, output, base, title;
    std::int64_t width;
  } expected[] = {
      {one, (dir / "one-converted.mkv").string(), "one-converted", "Convert one.mov", 160},
      {two, (dir / "two clip-converted.mkv").string(), "two clip-converted", "Convert two clip.mkv",
       128},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const queue::JobRecord& job = *listed[i];
    EXPECT_EQ(job.InputFile, expected[i].input);
    EXPECT_EQ(job.OutputFile, expected[i].output);
    EXPECT_EQ(job.Title, expected[i].title);
    EXPECT_EQ(job.Config.size(), 26u);
    EXPECT_EQ(job.Config.Text("outputBase"), expected[i].base);
    EXPECT_EQ(job.Config.Text("coverArtPath"), "");
    EXPECT_EQ(job.Config.Int("sourceWidth"), expected[i].width);
    EXPECT_EQ(job.Config.Int("sourceHeight"), 90);
    ASSERT_TRUE(job.Config.Real("sourceDuration").has_value());
    // The length is read from an encoded clip and need not be exactly 0.2, hence the tolerance.
    EXPECT_NEAR(*job.Config.Real("sourceDuration"), 0.2, 0.1);
    EXPECT_EQ(job.Config.Format("selectedFormat"), settings.SelectedFormat);
  }
  EXPECT_FALSE(jobs.IsRunning());

  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[MODULE] batch adding 3 videos to queue"),
            lines.end());
  // Only the start of the line is compared, since what follows is the reason given by the probe.
  // The count makes sure the failure is logged once and not repeated.
  const std::string failure = "[MODULE] failed to parse metadata for " + bad + ": ";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.starts_with(failure); }),
            1);
}

// A path listed twice is probed once and the result used for both jobs. The order of jobs and
// sources follows the paths, whichever probe ends first.
TEST(BatchAddToQueueTest, EachPathIsProbedOnceAndTheJobsKeepThePathOrder) {
  testing::TempDir fakes;
  const std::string doc =
      std::string(REELCRAFT_SOURCE_DIR) + "/tests/data/probe/h264_aac_1080p.json";
  // The fake ffprobe writes down what it was called with and answers with the same stored document
  // every time, so the /v/ paths need not exist.
  testing::InstallFakeTool(fakes.path(), "ffprobe",
                           "record " + (fakes / "probes").string() + "\ncat " + doc + "\n");
  testing::ScopedPathPrepend path(fakes.path());
  queue::Queue jobs = idleQueue();
  const std::vector<std::string> paths = {"/v/a.mp4", "/v/b.mkv", "/v/a.mp4", "/v/c.mov",
                                          "/v/d.avi"};
  const batchAddResult result = batchAddToQueue(jobs, startConvertConfig(), paths, {}, 4);
  ASSERT_EQ(result.added, 5);
  std::vector<std::string> inputs;
  for (const JobRef& job : jobs.List()) {
    inputs.push_back(job->InputFile);
  }
  EXPECT_EQ(inputs, paths);
  // One slot for each path, the repeated one included, so an index into paths also fits sources.
  ASSERT_EQ(result.sources.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ASSERT_TRUE(result.sources[i].has_value());
    EXPECT_EQ(result.sources[i]->Path, paths[i]);
  }
  std::vector<std::string> probed;
  for (const std::string& line : testing::SplitLines(testing::ReadFile(fakes / "probes"))) {
    // The record holds the other arguments of ffprobe too; only the lines with a path tell which
    // files were probed.
    if (line.starts_with("/v/")) {
      probed.push_back(line);
    }
  }
  // Sorted because the order in which the probes ran is not fixed. Four entries for five paths
  // show that /v/a.mp4 was not probed again.
  std::sort(probed.begin(), probed.end());
  EXPECT_EQ(probed, (std::vector<std::string>{"/v/a.mp4", "/v/b.mkv", "/v/c.mov", "/v/d.avi"}));
}

// An empty file and one that does not exist fail alike. With nothing added the result is still a
// normal return, naming both files in path order.
TEST(BatchAddToQueueTest, NothingProbesNothingQueued) {
  testing::TempDir dir;
  testing::WriteFile(dir / "x.mp4", "");
  queue::Queue jobs = idleQueue();
  const batchAddResult result = batchAddToQueue(
      jobs, startConvertConfig(), {(dir / "x.mp4").string(), (dir / "missing.avi").string()});
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.failedNames, (std::vector<std::string>{"x.mp4", "missing.avi"}));
  EXPECT_FALSE(result.LoadsVideos());
  EXPECT_EQ(result.Dialog().title, "Batch Add Failed");
  EXPECT_TRUE(jobs.List().empty());
}

TEST(BatchAddToQueueTest, AStopRequestEndsTheBatchAtTheRunningProbes) {
  testing::TempDir fakes;
  // Sleeps far longer than the test should take, so a probe can only end early by being killed.
  testing::InstallFakeTool(fakes.path(), "ffprobe", "sleep 600\n");
  testing::ScopedPathPrepend path(fakes.path());
  queue::Queue jobs = idleQueue();
  std::stop_source stop;
  // The thread has to be kept in a variable. A jthread joins when it is destroyed, so a discarded
  // one would be waited for before batchAddToQueue had started any child.
  const std::jthread stopper = testing::StopOnceAChildRuns(stop);
  const batchAddResult result =
      batchAddToQueue(jobs, startConvertConfig(), {"/a/one.mov", "/a/two.avi"}, stop.get_token());
  // The cancelled probes are no failures of their files, and nothing is queued.
  EXPECT_EQ(result.added, 0);
  EXPECT_TRUE(result.failedNames.empty());
  // A batch that ran to its end has one slot for each path here; a stopped one hands back none, so
  // its caller has no half-filled list to deal with.
  EXPECT_TRUE(result.sources.empty());
  EXPECT_TRUE(jobs.List().empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// Paths are compared as plain text and the first occurrence keeps its place: "/b " with a trailing
// space is another path than "/b". Repeats are dropped within the loaded list as well, as the last
// case shows.
TEST(BatchLoadListTest, LoadedFirstThenTheBatchEachOnce) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(batchLoadList({"/a", "/b"}, {"/c", "/a", "/c", "/d", "/b "}),
            (Paths{"/a", "/b", "/c", "/d", "/b "}));
  EXPECT_EQ(batchLoadList({}, {"/x", "/x"}), Paths{"/x"});
  EXPECT_EQ(batchLoadList({"/a", "/a"}, {}), Paths{"/a"});
}

}  // namespace
}  // namespace reelcraft
