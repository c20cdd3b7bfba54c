/*
 * Drives whole conversions through DirectHarness and checks what comes out: the sequence of
 * statuses, the dialogs, the log lines and the files left on disk. A refused Start returns false
 * at once with no task made, while an accepted one returns true and reports everything else,
 * failures included, as the test pumps it with RunToEnd. Some tests convert small generated clips
 * with the real ffmpeg, others put scripted tools on PATH to force one outcome. PATH is shared by
 * the whole process, so the tools have to be in place before Start. The busy flag falls with the
 * final report but the task ends a little later, so checks on the cancel function first wait for
 * liveTasks to reach 0.
 */
#include "core/convert/direct_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/media/probe.h"
#include "gui_loop.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "renamed_output_folder.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::DirectHarness;

// Matches a whole line, so the expected text has to carry its "[FFMPEG] " tag and every character
// up to the end.
bool logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// For lines whose tail the test cannot know beforehand, such as the command line that names the
// staged file.
bool loggedWithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.starts_with(prefix); });
}

// The refusal happens inside Start, so every check can follow at once, without pumping the run.
TEST(DirectRunTest, WithoutASourceAsksForOne) {
  testing::LogCapture log;
  DirectHarness h;
  EXPECT_FALSE(h.Start(startConvertConfig(), nullptr));
  // Comparing the whole log, not searching it, also proves that no status or command line was
  // written.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[FFMPEG] convert refused: no video loaded"});
  EXPECT_EQ(
      h.dialogs,
      (std::vector<dialogRequest>{{dialogRequest::Kind::Info, "Convert", "Load a video first."}}));
  EXPECT_FALSE(h.engine.convertBusy());
  // A refused start leaves the status empty; "Failed" is kept for runs that began.
  EXPECT_EQ(h.engine.convertStatus(), "");
  EXPECT_FALSE(h.engine.canCancel());
}

// "../escaped" would climb out of the source's folder if it were joined to it, so a name with a
// slash is turned down before a task exists.
TEST(DirectRunTest, AnOutputNameThatIsAPathIsRefusedBeforeAnythingRuns) {
  DirectHarness h;
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "../escaped";
  videoSource source;
  source.Path = "/videos/clip.mp4";
  testing::LogCapture log;
  EXPECT_FALSE(h.Start(settings, &source));
  EXPECT_EQ(h.dialogs, (std::vector<dialogRequest>{
                           {dialogRequest::Kind::Error, "Conversion Failed",
                            "convert failed: output name must not contain \"/\": ../escaped"}}));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "[FFMPEG] convert refused: output name must not contain \"/\": "
                             "../escaped"});
  EXPECT_FALSE(h.engine.convertBusy());
  EXPECT_EQ(h.engine.convertStatus(), "");
  // Read without waiting: a task that had been started and was just ending could still be counted
  // here.
  EXPECT_EQ(h.engine.liveTasks(), 0);
}

TEST(DirectRunTest, ConvertsARealFileThroughEveryStatus) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.duration = 2;
  // The leading dash, spaces, both kinds of quotes and non-ASCII letters in the two names have to
  // pass through ffmpeg, ffprobe, the dialog and the log unchanged.
  const std::string input =
      testing::MakeMediaFixture(dir.path(), "-clip 'one' ünï.mp4", media).string();
  const Expected<videoSource> source = probeVideo(input);
  ASSERT_TRUE(source.ok()) << source.error().message;
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "-out \"ünï\"";
  const std::string output = (dir / "-out \"ünï\".mp4").string();

  testing::LogCapture log;
  DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &*source));
  // Both hold as soon as Start returns, before the run has been pumped, so there is no gap in
  // which a second press could slip through.
  EXPECT_TRUE(h.engine.convertBusy());
  EXPECT_TRUE(h.engine.canCancel());
  // This refusal is only logged. The exact dialog list checked further down would show it if it
  // also raised one.
  EXPECT_FALSE(h.Start(settings, &*source));  // a second press while busy does nothing
  EXPECT_TRUE(logged(log.Lines(), "[FFMPEG] convert refused: a conversion is already running"));
  settings.OutputBase = "edited during the run";  // the run works on its own copy
  ASSERT_TRUE(h.RunToEnd());

  // Five is the least a full run gives: preparing, running, one progress line, validating, done.
  // It also keeps the indexes below in range.
  ASSERT_GE(h.statuses.size(), 5u);
  EXPECT_EQ(h.statuses[0], StatusPreparing);
  EXPECT_EQ(h.statuses[1], StatusRunning);
  // Covers what lies between the two opening and the two closing statuses: with 7 entries, indexes
  // 2, 3 and 4.
  for (std::size_t i = 2; i + 2 < h.statuses.size(); ++i) {
    EXPECT_TRUE(h.statuses[i].starts_with("Converting… ")) << h.statuses[i];
    EXPECT_NE(h.statuses[i].find("% | elapsed "), std::string::npos) << h.statuses[i];
  }
  EXPECT_EQ(h.statuses[h.statuses.size() - 2], StatusValidating);
  EXPECT_EQ(h.statuses.back(), StatusDone);
  // The progress climbs with ffmpeg's reports while the run is busy, and is 0 once it is not.
  ASSERT_GE(h.progress.size(), 3u);
  EXPECT_EQ(h.progress.front(), 0);
  // The last entry is left out because it drops back to 0. A list such as 0, 40, 95, 0 passes, and
  // so do repeated values.
  EXPECT_TRUE(std::is_sorted(h.progress.begin(), h.progress.end() - 1));
  // The entry before the last is the highest value shown while busy. Passing 50 shows that the
  // value follows the clip's length instead of staying near its start.
  EXPECT_GT(h.progress[h.progress.size() - 2], 50);
  EXPECT_LE(h.progress[h.progress.size() - 2], 100);
  EXPECT_EQ(h.progress.back(), 0);
  // The third field repeats the output path by itself, next to the text that contains it.
  EXPECT_EQ(h.dialogs, (std::vector<dialogRequest>{
                           {dialogRequest::Kind::Info, "Convert", "Saved " + output, output}}));
  EXPECT_FALSE(h.engine.convertBusy());

  const Expected<videoSource> converted = probeVideo(output);
  ASSERT_TRUE(converted.ok()) << converted.error().message;
  // The output is probed afresh, so a file that merely exists is not enough; the tolerance allows
  // for frame and audio packet rounding.
  EXPECT_NEAR(converted->Duration, 2, 0.2);
  // The final report comes before the task clears its cancel function, so reading canCancel
  // without this wait would be a race.
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
  EXPECT_FALSE(h.engine.canCancel());
  EXPECT_TRUE(testing::ChildProcesses().empty());

  const std::vector<std::string> lines = log.Lines();
  // Holds for the progress lines too: each status shown in this run has its own log line.
  for (const std::string& status : h.statuses) {
    EXPECT_TRUE(logged(lines, "[FFMPEG] convert status: " + status)) << status;
  }
  EXPECT_TRUE(loggedWithPrefix(lines, "[FFMPEG] convert command: ffmpeg -y "));
  EXPECT_TRUE(logged(lines, "[FFMPEG] convert completed: " + output));
}

// The "convert command:" line is the argument list ffmpeg was given ("-y", the staged file),
// logged once, when it starts; the "Copy ffmpeg command" text built meanwhile logs none.
TEST(DirectRunTest, TheLoggedCommandIsTheOneFfmpegRuns) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 160;
  media.height = 90;
  media.duration = 1;
  const Expected<videoSource> source =
      probeVideo(testing::MakeMediaFixture(dir.path(), "clip.mp4", media).string());
  ASSERT_TRUE(source.ok()) << source.error().message;
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "out";
  // Has to exist before Start, since it records the arguments of the ffmpeg that the run launches.
  const testing::RecordingFfmpeg ffmpeg;

  testing::LogCapture log;
  DirectHarness h;
  // The result is dropped on purpose. If building the text logged a command, the one-entry list
  // expected below would have two.
  directConvertCommand(settings, *source);
  ASSERT_TRUE(h.Start(settings, &*source));
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(h.statuses.back(), StatusDone);

  // One entry for each time ffmpeg was run; its last argument is the staged file, used below to
  // work out the rename line.
  const std::vector<std::vector<std::string>> runs = ffmpeg.Runs();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(
      log.MessagesWith(logging::FFMPEG, "command"),
      std::vector<std::string>{"convert command: " + testing::CommandLine("ffmpeg", runs[0])});
  // ffmpeg writes through the held folder; the rename names the file in the folder itself.
  const std::string staged = (dir / fs::path(runs[0].back()).filename()).string();
  EXPECT_TRUE(logged(log.Lines(),
                     "[FFMPEG] convert: renamed " + staged + " to " + (dir / "out.mp4").string()))
      << ::testing::PrintToString(log.Lines());
}

// Each case ends in "Failed" with one error dialog, and the output of an earlier run has to
// survive it.
TEST(DirectRunTest, Failures) {
  const struct {
    const char* name;
    const char* script;  // the fake ffmpeg; nullptr: none on PATH, and no other tool either
    std::vector<std::string> statuses;
    std::string dialog;
    std::string logLine;
  } cases[] = {
      {"output that cannot be probed",
       "print out_time_ms=1000000\\nprogress=end\\nout_time_ms=2000000\\n\n"
       "write-last-arg garbage, not a video\nexit 0",
       {"Preparing conversion…", "Running ffmpeg…", "Converting…", "Validating output…", "Failed"},
       "conversion output is invalid: exit status 1: Invalid data found when processing input",
       "[FFMPEG] convert probe failed: exit status 1: Invalid data found when processing input"},
      {"ffmpeg exits with an error",
       "eprint \\n  Unknown encoder 'x'\\n\nexit 1",
       {"Preparing conversion…", "Running ffmpeg…", "Failed"},
       "convert failed: exit status 1: Unknown encoder 'x'",
       "[FFMPEG] convert failed: exit status 1 stderr=Unknown encoder 'x'"},
      {"ffmpeg missing from PATH",
       nullptr,
       {"Preparing conversion…", "Running ffmpeg…", "Failed"},
       "convert failed: ffmpeg: No such file or directory",
       "[FFMPEG] convert failed to start: ffmpeg: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::TempDir tools;
    // At most one of the two is filled per case. Being declared after the directories and before
    // the harness, they are destroyed after the engine but before the folder they point to, and
    // the next case starts without them.
    std::optional<testing::ScopedPathPrepend> prepend;
    std::optional<testing::ScopedEnv> onlyTools;
    if (c.script != nullptr) {
      testing::InstallFakeTool(tools.path(), "ffmpeg", c.script);
      prepend.emplace(tools.path());  // ffprobe stays the real one
    } else {
      // Replaces PATH instead of adding to it, because a real ffmpeg further along would otherwise
      // be found.
      onlyTools.emplace("PATH", tools.path().string());
    }
    videoSource source;
    source.Path = (dir / "clip.mp4").string();
    source.Duration = 0;  // unknown: progress shows 0% and no ETA
    convertConfig settings = startConvertConfig();
    settings.OutputBase = "out";
    // Sits exactly where the run would put its result, so a failing run that wrote there directly
    // would be noticed.
    testing::WriteFile(dir / "out.mp4", "the finished output of an earlier run");

    testing::LogCapture log;
    DirectHarness h;
    ASSERT_TRUE(h.Start(settings, &source));
    ASSERT_TRUE(h.RunToEnd());

    // Stops the case on a length mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(h.statuses.size(), c.statuses.size()) << ::testing::PrintToString(h.statuses);
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      // Compared by prefix because a progress line goes on with elapsed time, which differs from
      // run to run.
      EXPECT_TRUE(h.statuses[i].starts_with(c.statuses[i])) << h.statuses[i];
    }
    // Only the case with unprobeable output expects five statuses; the other two expect three and
    // never reach a progress line.
    if (c.statuses.size() == 5) {
      // The one progress line before "progress=end"; the line after it was not read.
      EXPECT_TRUE(h.statuses[2].starts_with("Converting… 0% | elapsed ")) << h.statuses[2];
      EXPECT_NE(h.statuses[2].find(" | ETA -- | "), std::string::npos) << h.statuses[2];
    }
    // The dialog and the log word the same error differently. In the encoder case stderr starts
    // with a blank line and an indent; both show it trimmed, the dialog as "exit status 1: Unknown
    // encoder 'x'" and the log with "stderr=" before it.
    EXPECT_EQ(
        h.dialogs,
        (std::vector<dialogRequest>{{dialogRequest::Kind::Error, "Conversion Failed", c.dialog}}));
    EXPECT_FALSE(h.engine.convertBusy());
    ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
    EXPECT_FALSE(h.engine.canCancel());
    EXPECT_TRUE(logged(log.Lines(), c.logLine)) << ::testing::PrintToString(log.Lines());
    // Whatever ffmpeg wrote never reaches the output path, and nothing of it is left.
    EXPECT_EQ(testing::ReadFile(dir / "out.mp4"), "the finished output of an earlier run");
    EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  }
}

// Cancelling while the output is being checked kills the probe at once: the run ends
// "Cancelled" without a dialog instead of waiting out the probe's deadline.
TEST(DirectRunTest, CancellingDuringTheOutputCheckKillsTheProbe) {
  testing::TempDir dir;
  testing::TempDir tools;
  // Written by the fake ffprobe as its first step, so the file's existence proves that the probe
  // process is running.
  const fs::path probing = dir / "probe-started";
  // Succeeds without writing anything, which is enough to bring the run to its output check.
  testing::InstallFakeTool(tools.path(), "ffmpeg", "exit 0");
  testing::InstallFakeTool(tools.path(), "ffprobe", "record " + probing.string() + "\nsleep 60");
  testing::ScopedPathPrepend path(tools.path());
  videoSource source;
  source.Path = (dir / "clip.mp4").string();
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "out";

  DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &source));
  ASSERT_TRUE(h.RunUntilStatusStartsWith("Validating output"));
  // The status alone does not prove that the probe has started. Cancelling before it runs could
  // end the run the same way without any process being killed.
  ASSERT_TRUE(testing::Eventually([&] { return fs::exists(probing); }));
  h.Cancel();
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(h.statuses.back(), "Cancelled");
  EXPECT_TRUE(h.dialogs.empty());
  // The fake probe sleeps for 60 seconds, so an empty list here means it was ended, not that it
  // finished.
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// The source's own name is steered clear of the output when the run starts; a cover picture
// reached through a link is caught when ffmpeg is about to start, before "-y" truncates it.
TEST(DirectRunTest, NeverWritesOverAnInputThroughALink) {
  const struct {
    const char* name;
    bool symbolic;
  } cases[] = {
      {"the cover picture is a symbolic link to the output", true},
      {"the cover picture is a hard link of the output", false},
  };
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // The output path already holds a real picture stream, so the link to it is a usable cover and
    // the overwrite check is what has to stop the run.
    const fs::path output = testing::MakeMediaFixture(dir.path(), "out.mp4", media);
    const std::string original = testing::ReadFile(output);
    const Expected<videoSource> source =
        probeVideo(testing::MakeMediaFixture(dir.path(), "clip.mp4", media).string());
    ASSERT_TRUE(source.ok()) << source.error().message;
    if (c.symbolic) {
      // The target is relative, so it resolves from the link's own folder, which is also the
      // output's folder.
      fs::create_symlink("out.mp4", dir / "cover.png");
    } else {
      // Resolving paths cannot reveal this one: a hard link is an ordinary name of the same file,
      // so the two have to be compared as files.
      fs::create_hard_link(output, dir / "cover.png");
    }
    convertConfig settings = startConvertConfig();
    settings.OutputBase = "out";
    settings.CoverArtPath = (dir / "cover.png").string();
    const std::string refusal = "output would overwrite the input: " + output.string();

    testing::LogCapture log;
    DirectHarness h;
    // Start accepts the run. The refusal comes later from the task, which is why the statuses
    // reach "Running ffmpeg…" before "Failed".
    ASSERT_TRUE(h.Start(settings, &*source));
    ASSERT_TRUE(h.RunToEnd());

    EXPECT_EQ(h.statuses,
              (std::vector<std::string>{std::string(StatusPreparing), std::string(StatusRunning),
                                        std::string(StatusFailed)}));
    EXPECT_EQ(
        h.dialogs,
        (std::vector<dialogRequest>{{dialogRequest::Kind::Error, "Conversion Failed", refusal}}));
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the bytes of
    // both videos.
    EXPECT_TRUE(testing::ReadFile(output) == original)
        << "the output now holds " << fs::file_size(output) << " bytes, not " << original.size();
    EXPECT_TRUE(logged(log.Lines(), "[FFMPEG] convert refused: " + refusal))
        << ::testing::PrintToString(log.Lines());
    EXPECT_FALSE(h.engine.convertBusy());
    ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
    EXPECT_FALSE(h.engine.canCancel());
  }
}

// The output folder renamed while ffmpeg writes into it: ffmpeg is stopped once it has begun
// writing its staged file, the folder is moved, and ffmpeg goes on (or the run is cancelled).
// The run follows its folder: it completes into the renamed folder and says so, or it removes
// its file there.
TEST(DirectRunTest, AnOutputFolderRenamedDuringTheRunIsFollowed) {
  testing::TempDir dir;
  const Expected<videoSource> source =
      probeVideo(testing::MakeClipToConvertAt1080p(dir.path()).string());
  ASSERT_TRUE(source.ok()) << source.error().message;

  // The clip is made once and shared, while each pass gets an output folder of its own, as the
  // rename uses it up.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled after the rename" : "left to finish");
    const testing::RenamedOutputFolder f(dir.path());

    testing::LogCapture log;
    DirectHarness h;
    ASSERT_TRUE(h.Start(f.settings, &*source));
    testing::FolderMover mover(f.folder, f.moved, [&] {
      if (cancel) {
        h.engine.cancelConvert();
      }
    });
    ASSERT_TRUE(h.RunToEnd());
    // If ffmpeg finished before it was caught, the folder did not move during the write and the
    // checks below would prove nothing about following it.
    ASSERT_TRUE(mover.Caught()) << "ffmpeg was not caught while it wrote";
    // The run must not recreate the old path, for example by making its folder again when it
    // finishes.
    ASSERT_FALSE(fs::exists(f.folder));

    // The settings still name the old folder; the dialog and the log have to give the new one.
    const std::string output = (f.moved / "out.mp4").string();
    if (cancel) {
      EXPECT_EQ(h.statuses.back(), StatusCancelled);
      EXPECT_TRUE(h.dialogs.empty());
      // Stricter than looking for staged files, since a finished out.mp4 would fail it as well.
      EXPECT_TRUE(fs::is_empty(f.moved)) << ::testing::PrintToString(testing::StagedFiles(f.moved));
    } else {
      EXPECT_EQ(h.statuses.back(), StatusDone);
      EXPECT_EQ(h.dialogs, (std::vector<dialogRequest>{
                               {dialogRequest::Kind::Info, "Convert", "Saved " + output, output}}))
          << (h.dialogs.empty() ? "no dialog" : h.dialogs[0].text);
      testing::ExpectConvertedIntoTheMovedFolder(f, output);
      EXPECT_TRUE(logged(log.Lines(), "[FFMPEG] convert completed: " + output))
          << ::testing::PrintToString(log.Lines());
    }
    ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }
}

// With one descriptor left, the pipe for ffmpeg's output cannot be made: the log names the
// pipe, the dialog carries the system's error. Runs in a child process, whose descriptor limit
// may drop while the run starts.
TEST(DirectRunDeathTest, NoDescriptorForTheOutputPipe) {
  if (testing::BuiltWithSanitizers()) {
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors of its own";
  }
  // This style starts the test program anew for the child instead of only forking it, which
  // matters because the run uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's findings reach the parent only as stderr text, matched against the pattern at the
  // end, so they are gathered into one string. The limit is one above the highest descriptor
  // allowed: if the two opens return 5 and 6, it becomes 7 and just those two stay usable. The
  // harness and log capture are made before the limit drops, and it is raised again before the
  // report is built.
  EXPECT_EXIT(
      {
        std::string report;
        {
          testing::TempDir dir;
          videoSource source;
          source.Path = (dir / "clip.mp4").string();
          testing::LogCapture log;
          DirectHarness h;
          rlimit limit{};
          ::getrlimit(RLIMIT_NOFILE, &limit);
          const rlim_t usual = limit.rlim_cur;
          const int lowestFree = ::open("/dev/null", O_RDONLY);
          const int nextFree = ::open("/dev/null", O_RDONLY);
          ::close(lowestFree);
          ::close(nextFree);
          // Two descriptors free: enough to make the staged output (its folder held, the file
          // made), leaving one, not the pipe's two ends.
          limit.rlim_cur = static_cast<rlim_t>(nextFree) + 1;
          ::setrlimit(RLIMIT_NOFILE, &limit);
          const bool ended = h.Start(startConvertConfig(), &source) && h.RunToEnd();
          limit.rlim_cur = usual;
          ::setrlimit(RLIMIT_NOFILE, &limit);
          for (const dialogRequest& d : h.dialogs) {
            // Every dialog is added, so an unexpected extra one shows up in the printed report.
            // The flags after it print as 1 or 0.
            report += "dialog " + d.title + ": " + d.text + "\n";
          }
          const bool pipeLogged = logged(
              log.Lines(), "[FFMPEG] convert stdout pipe failed: ffmpeg: Too many open files");
          report += "status " + h.engine.convertStatus() + ", ended " + std::to_string(ended) +
                    ", pipe logged " + std::to_string(pipeLogged);
        }  // the run's task is joined here
        std::fprintf(stderr, "%s\n", report.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "dialog Conversion Failed: convert failed: ffmpeg: Too many open files\n"
      "status Failed, ended 1, pipe logged 1");
}

}  // namespace
}  // namespace reelcraft
