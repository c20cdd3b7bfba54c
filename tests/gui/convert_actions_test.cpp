// The convert screen's action buttons on real fixture files with real ffmpeg: "Add to Queue"
// (the queue starts and finishes the job), "CONVERT NOW" while the queue runs, to completion
// and cancelled, and bad input in the form, which never touches the source.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "gui/convert/convert_actions.h"
#include "media_fixtures.h"
#include "probed_media.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::OpenDialogs;
using testing::Probed;
using testing::ShownDialogs;

void closeDialogs() {
  for (const char* name : {"errorDialog", "informationDialog"}) {
    for (QDialog* d : OpenDialogs(name)) {
      d->close();
    }
  }
  Settle();
}

int countLines(const testing::LogCapture& log, const std::string& line) {
  int n = 0;
  for (const std::string& l : log.Lines()) {
    n += l == line ? 1 : 0;
  }
  return n;
}

class ConvertActionsTest : public ::testing::Test {
 protected:
  explicit ConvertActionsTest(queue::JobExecutor executor = {})
      : shell(1280, 800, std::move(executor)) {}

  fs::path fixture(const std::string& name, double seconds, int width = 160, int height = 90) {
    MediaFixture media;
    media.width = width;
    media.height = height;
    media.fps = 10;
    media.duration = seconds;
    return MakeMediaFixture(dir.path(), name, media);
  }
  // A 1 s clip.mp4 (160x90) in `folder`, which is made first: a source in a folder of its own.
  static fs::path clipInFolder(const fs::path& folder) {
    fs::create_directory(folder);
    MediaFixture media;
    media.width = 160;
    media.height = 90;
    media.duration = 1;
    return MakeMediaFixture(folder, "clip.mp4", media);
  }
  void load(const fs::path& file) {
    shell.state->loadVideo(file.string());
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->source() != nullptr && shell.state->source()->Path == file.string();
    }));
  }
  std::string outputPath() const {
    return shell.screen->convert().OutputPath(shell.state->source()->Path);
  }
  // Once ffmpeg has begun writing its staged file beside the output.
  void waitForStagedFile() {
    ASSERT_TRUE(RunUntil([&] {
      const std::vector<fs::path> staged = testing::StagedFiles(dir.path());
      std::error_code ec;
      return !staged.empty() && fs::file_size(staged[0], ec) > 0 && !ec;
    }));
  }
  // A conversion of `file` at 4K, slow enough to act while it runs: the file loaded, "CONVERT
  // NOW" pressed and the GUI run until ffmpeg writes; `output` is where the conversion goes.
  void startSlowConversion(const fs::path& file, std::string& output) {
    ASSERT_NO_FATAL_FAILURE(load(file));
    shell.screen->convert().TargetResolution = "4K";
    output = outputPath();
    convertNowAction(*shell.screen);
    ASSERT_NO_FATAL_FAILURE(waitForStagedFile());
  }
  // The "Replace File" question is showing, names `output`, has "Cancel" as its default; the
  // button named `button` is pressed. `running`: a conversion asked about is still running.
  void answerReplaceQuestion(const std::string& output, const char* button, bool running = false) {
    const std::vector<QDialog*> asked = OpenDialogs("questionDialog");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0]->windowTitle(), QStringLiteral("Replace File"));
    EXPECT_TRUE(testing::DialogText(asked[0]).contains(QString::fromStdString(output)))
        << testing::DialogText(asked[0]).toStdString();
    auto* accept = asked[0]->findChild<QPushButton*>(QStringLiteral("questionAccept"));
    auto* cancel = asked[0]->findChild<QPushButton*>(QStringLiteral("questionCancel"));
    ASSERT_NE(accept, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(accept->text(), QStringLiteral("Replace"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(accept->isDefault());
    // Nothing starts while the question waits.
    EXPECT_EQ(shell.state->convertBusy(), running);
    QTest::mouseClick(std::string(button) == "questionAccept" ? accept : cancel, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(OpenDialogs("questionDialog").empty());
  }
  // Runs the GUI until the direct conversion has ended and its posted steps have run.
  void waitForConversion() {
    ASSERT_TRUE(RunUntil([&] {
      return !shell.state->convertBusy() && shell.state->directConvert().liveTasks() == 0;
    }));
  }

  testing::TempDir dir;
  testing::LogCapture log;
  Shell shell;
};

TEST_F(ConvertActionsTest, AddToQueueStartsTheQueueWhichFinishesTheJob) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 2)));
  const std::string output = outputPath();

  addToQueueAction(*shell.screen);
  Settle();
  EXPECT_EQ(ShownDialogs(), std::vector<std::string>{"Queue|Job added to queue!"});
  EXPECT_EQ(countLines(log, "[UI] queue auto-started after adding job"), 1);
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<queue::JobRef> jobs = shell.state->jobQueue()->List();
    return jobs.size() == 1 && jobs[0]->Status != queue::JobStatus::Pending &&
           jobs[0]->Status != queue::JobStatus::Running;
  }));
  EXPECT_EQ(shell.state->jobQueue()->List()[0]->Status, queue::JobStatus::Completed);
  const videoSource converted = Probed(output);
  EXPECT_EQ(converted.VideoCodec, "h264");
  EXPECT_EQ(converted.Width, 160);
  EXPECT_NEAR(converted.Duration, 2, 0.3);
}

TEST_F(ConvertActionsTest, AddToQueueRefusesAnOutputNameThatIsAPath) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 1)));
  shell.screen->convert().OutputBase = "../escaped";
  addToQueueAction(*shell.screen);
  Settle();
  EXPECT_EQ(ShownDialogs(),
            std::vector<std::string>{"Error|output name must not contain \"/\": ../escaped"});
  EXPECT_FALSE(shell.state->jobQueue()->IsRunning());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
}

TEST_F(ConvertActionsTest, AddToQueueWithoutASourceShowsTheError) {
  addToQueueAction(*shell.screen);
  Settle();
  EXPECT_EQ(ShownDialogs(), std::vector<std::string>{"Error|no video loaded"});
  EXPECT_FALSE(shell.state->jobQueue()->IsRunning());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
}

// A queue whose jobs run until it is stopped, so that it is running while the test acts.
class BusyQueueTest : public ConvertActionsTest {
 protected:
  BusyQueueTest()
      : ConvertActionsTest([](const std::stop_token& stop, const queue::Job&,
                              const queue::ProgressFunc&) -> Status {
          while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          return Error{"cancelled"};
        }) {}
};

TEST_F(BusyQueueTest, ConvertNowWhileTheQueueRunsAddsTheJobThere) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 1)));
  addToQueueAction(*shell.screen);
  ASSERT_TRUE(shell.state->jobQueue()->IsRunning());
  closeDialogs();

  // The job's output is the output of the job already queued: the question comes first.
  convertNowAction(*shell.screen);
  Settle();
  // "Queue Active" shows beside the question; the job's "Queue" information joins it.
  const std::string active =
      "Queue Active|The conversion queue is currently running. Click \"Add to Queue\" to add "
      "this video to the queue instead.";
  EXPECT_EQ(ShownDialogs(), (std::vector<std::string>{active}));
  ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion(outputPath(), "questionAccept"));
  std::vector<std::string> shown = ShownDialogs();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{active, "Queue|Job added to queue!"}));
  EXPECT_EQ(shell.state->jobQueue()->List().size(), 2U);
  EXPECT_EQ(countLines(log, "[UI] queue auto-started after adding job"), 1);
  EXPECT_FALSE(shell.state->convertBusy());
  EXPECT_EQ(shell.state->directConvert().liveTasks(), 0);
}

TEST_F(ConvertActionsTest, ConvertNowRunsToTheSavedDialog) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 2, 320, 240)));
  shell.screen->convert().TargetResolution = "720p";
  const std::string output = outputPath();

  convertNowAction(*shell.screen);
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  EXPECT_EQ(ShownDialogs(), std::vector<std::string>{"Convert|Saved " + output});
  EXPECT_EQ(shell.state->convertStatus(), "Done");
  const videoSource converted = Probed(output);
  EXPECT_EQ(converted.VideoCodec, "h264");
  EXPECT_EQ(converted.Height, 720);
  EXPECT_EQ(converted.Width, 960);
  EXPECT_NEAR(converted.Duration, 2, 0.3);
}

TEST_F(ConvertActionsTest, CancelStopsALongConversionAndLeavesNothingBehind) {
  std::string output;
  ASSERT_NO_FATAL_FAILURE(startSlowConversion(fixture("long.mp4", 40, 320, 180), output));
  shell.state->convertCancel();
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  EXPECT_EQ(shell.state->convertStatus(), "Cancelled");
  EXPECT_TRUE(ShownDialogs().empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

// The percentage of a "Converting… <n>% | …" status; -1 for any other status.
int convertingPercent(const std::string& status) {
  const std::string prefix = "Converting\u2026 ";
  if (!status.starts_with(prefix)) {
    return -1;
  }
  return std::atoi(status.c_str() + prefix.size());
}

// A second "CONVERT NOW" onto the output of a first one, answered "Replace", that does not
// finish: the first output stays byte for byte, and nothing of the second is left beside it.
struct StoppedRunCase {
  const char* id;
  std::function<void(Shell&)> stop;
  const char* status;  // the final status of the second run
};

class StoppedSecondRunTest : public ConvertActionsTest,
                             public ::testing::WithParamInterface<StoppedRunCase> {};

TEST_P(StoppedSecondRunTest, TheFirstOutputStaysAsItWas) {
  const StoppedRunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 10, 320, 180)));
  const std::string output = outputPath();
  convertNowAction(*shell.screen);
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  ASSERT_EQ(shell.state->convertStatus(), "Done");
  const std::string first = testing::ReadFile(output);
  ASSERT_TRUE(probeVideo(output).ok());
  closeDialogs();

  shell.screen->convert().TargetResolution = "4K";  // slow enough to stop part way
  convertNowAction(*shell.screen);
  ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion(output, "questionAccept"));
  ASSERT_TRUE(RunUntil([&] { return convertingPercent(shell.state->convertStatus()) >= 10; }));
  ASSERT_TRUE(testing::ReadFile(output) == first) << "replaced before the run ended";
  c.stop(shell);
  ASSERT_TRUE(RunUntil([&] { return shell.state->directConvert().liveTasks() == 0; }));
  if (c.status != nullptr) {
    ASSERT_NO_FATAL_FAILURE(waitForConversion());
    EXPECT_EQ(shell.state->convertStatus(), c.status);
  }
  EXPECT_TRUE(testing::ReadFile(output) == first)
      << "the output now holds " << fs::file_size(output) << " bytes, not " << first.size();
  EXPECT_TRUE(probeVideo(output).ok());
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

const StoppedRunCase kStoppedRuns[] = {
    {"cancelled", [](Shell& s) { s.state->convertCancel(); }, "Cancelled"},
    // ffmpeg dies of something else than a cancel: the run fails.
    {"failed",
     [](Shell&) {
       for (const int pid : testing::ChildProcesses()) {
         ::kill(pid, SIGKILL);
       }
     },
     "Failed"},
    // Closing the window shuts the state down, which cancels the run; no status is shown then.
    {"window_closed", [](Shell& s) { s.state->shutdown(); }, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Stops, StoppedSecondRunTest, ::testing::ValuesIn(kStoppedRuns),
                         [](const auto& info) { return std::string(info.param.id); });

// An unrelated file that happens to carry the output's name is only replaced when the user
// says so, for "CONVERT NOW" and "Add to Queue" alike, and then only by a finished output.
struct ReplaceQuestionCase {
  const char* id;
  void (*action)(convertScreenState&);
  const char* answer;  // the button pressed: "questionAccept" (Replace) or "questionCancel"
};

class ReplaceQuestionTest : public ConvertActionsTest,
                            public ::testing::WithParamInterface<ReplaceQuestionCase> {};

TEST_P(ReplaceQuestionTest, AnExistingOutputIsReplacedOnlyOnReplace) {
  const ReplaceQuestionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 1)));
  shell.screen->convert().OutputBase = "precious";
  const fs::path precious = dir / "precious.mp4";
  testing::WriteFile(precious, "not a video, but the user's own file");

  c.action(*shell.screen);
  ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion(precious.string(), c.answer));
  const bool replace = std::string(c.answer) == "questionAccept";
  if (!replace) {
    Settle();
    EXPECT_TRUE(ShownDialogs().empty());
    EXPECT_FALSE(shell.state->convertBusy());
    EXPECT_TRUE(shell.state->jobQueue()->List().empty());
    EXPECT_FALSE(shell.state->jobQueue()->IsRunning());
    EXPECT_FALSE(log.Has("[FFMPEG] convert status: Preparing conversion\u2026"));
    EXPECT_EQ(testing::ReadFile(precious), "not a video, but the user's own file");
    return;
  }
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<queue::JobRef> jobs = shell.state->jobQueue()->List();
    const bool queued = !jobs.empty() && jobs[0]->Status == queue::JobStatus::Completed;
    return queued || (shell.state->convertStatus() == "Done" && !shell.state->convertBusy());
  }));
  const videoSource converted = Probed(precious);
  EXPECT_NEAR(converted.Duration, 1, 0.3);
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

const ReplaceQuestionCase kReplaceQuestions[] = {
    {"convert_now_replace", convertNowAction, "questionAccept"},
    {"convert_now_cancel", convertNowAction, "questionCancel"},
    {"add_to_queue_replace", addToQueueAction, "questionAccept"},
    {"add_to_queue_cancel", addToQueueAction, "questionCancel"},
};
INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestionTest, ::testing::ValuesIn(kReplaceQuestions),
                         [](const auto& info) { return std::string(info.param.id); });

// Work under way owns its output name: a question comes before anything else is queued or
// started onto the output of a conversion that is running, whatever the screen shows meanwhile.
TEST_F(ConvertActionsTest, QueueingOntoTheOutputOfARunningConversionAsksFirst) {
  std::string output;
  ASSERT_NO_FATAL_FAILURE(startSlowConversion(fixture("long.mp4", 40, 320, 180), output));

  addToQueueAction(*shell.screen);
  Settle();
  const std::vector<QDialog*> asked = OpenDialogs("questionDialog");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_TRUE(testing::DialogText(asked[0]).startsWith(
      QString::fromStdString(output + " is being written by a conversion that is running.")))
      << testing::DialogText(asked[0]).toStdString();
  ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion(output, "questionCancel", true));
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  shell.state->convertCancel();
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ConvertActionsTest, ConvertNowAgainAfterClearVideoKeepsTheFirstRunsName) {
  const fs::path file = fixture("long.mp4", 40, 320, 180);
  std::string output;
  ASSERT_NO_FATAL_FAILURE(startSlowConversion(file, output));

  shell.state->clearVideo();
  Settle();
  ASSERT_NO_FATAL_FAILURE(load(file));
  ASSERT_EQ(outputPath(), output);
  // The run survived the clear: a second press starts no second ffmpeg onto its name, and a
  // job for the same name is asked about as the output of the running conversion.
  convertNowAction(*shell.screen);
  Settle();
  EXPECT_TRUE(OpenDialogs("questionDialog").empty());
  EXPECT_EQ(shell.state->directConvert().liveTasks(), 1);
  addToQueueAction(*shell.screen);
  Settle();
  ASSERT_NO_FATAL_FAILURE(answerReplaceQuestion(output, "questionCancel", true));
  EXPECT_EQ(shell.state->directConvert().liveTasks(), 1);
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  shell.state->convertCancel();
  ASSERT_TRUE(RunUntil([&] { return shell.state->directConvert().liveTasks() == 0; }));
  EXPECT_FALSE(fs::exists(output));
}

// Makes `folder` refuse new files to this process: its mode for an ordinary user, the
// immutable flag for root (whom modes do not stop). False when neither holds.
bool makeUnwritable(const fs::path& folder) {
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  } else if (testing::RunProgram({"chattr", "+i", folder.string()}).exitCode != 0) {
    return false;
  }
  return ::access(folder.c_str(), W_OK) != 0;
}

void makeWritable(const fs::path& folder) {
  if (::geteuid() == 0) {
    testing::RunProgram({"chattr", "-i", folder.string()});
  }
  fs::permissions(folder, fs::perms::owner_all);
}

// A file at the output in a folder that cannot take the new one: the user is not asked to
// replace it; the run or the job says why it cannot write there, and the file stays.
class UnwritableFolderTest : public ConvertActionsTest,
                             public ::testing::WithParamInterface<ReplaceQuestionCase> {
 protected:
  void TearDown() override { makeWritable(folder); }
  fs::path folder;
};

TEST_P(UnwritableFolderTest, NoReplaceQuestionIsAsked) {
  folder = dir / "videos";
  const fs::path source = clipInFolder(folder);
  testing::WriteFile(folder / "precious.mp4", "precious\n");
  if (!makeUnwritable(folder)) {
    GTEST_SKIP() << "cannot make a folder unwritable here";
  }
  ASSERT_NO_FATAL_FAILURE(load(source));
  shell.screen->convert().OutputBase = "precious";

  GetParam().action(*shell.screen);
  Settle();
  EXPECT_TRUE(OpenDialogs("questionDialog").empty());
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<queue::JobRef> jobs = shell.state->jobQueue()->List();
    const bool queued = !jobs.empty() && jobs[0]->Status == queue::JobStatus::Failed;
    return queued || (shell.state->convertStatus() == "Failed" && !shell.state->convertBusy());
  }));
  const std::string why = "cannot write in " + folder.string() + ": ";
  const std::vector<queue::JobRef> jobs = shell.state->jobQueue()->List();
  if (jobs.empty()) {
    const std::vector<std::string> shown = ShownDialogs();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].starts_with("Conversion Failed|convert failed: " + why)) << shown[0];
  } else {
    EXPECT_TRUE(jobs[0]->Error.starts_with(why)) << jobs[0]->Error;
  }
  EXPECT_EQ(testing::ReadFile(folder / "precious.mp4"), "precious\n");
}

// A directory where the output would go: nothing to ask about, and "CONVERT NOW" fails at
// once with the final rename's reason instead of after the whole conversion.
TEST_F(ConvertActionsTest, ADirectoryAtTheOutputIsNotAskedAbout) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 1)));
  shell.screen->convert().OutputBase = "folder";
  const fs::path folder = dir / "folder.mp4";
  fs::create_directory(folder);

  convertNowAction(*shell.screen);
  Settle();
  EXPECT_TRUE(OpenDialogs("questionDialog").empty());
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  const std::vector<std::string> shown = ShownDialogs();
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_TRUE(shown[0].starts_with("Conversion Failed|convert failed: cannot rename ") &&
              shown[0].ends_with(" to " + folder.string() + ": Is a directory"))
      << shown[0];
  // ffmpeg never ran: the run never came to checking an output.
  EXPECT_FALSE(log.Has("[FFMPEG] convert status: Validating output\u2026"));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

const ReplaceQuestionCase kUnwritableFolderRuns[] = {
    {"convert_now", convertNowAction, nullptr},
    {"add_to_queue", addToQueueAction, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Actions, UnwritableFolderTest, ::testing::ValuesIn(kUnwritableFolderRuns),
                         [](const auto& info) { return std::string(info.param.id); });

// Bad input in the form: each case ends in a dialog that says what is wrong (or in ffmpeg's
// refusal), writes nothing outside the source's folder and leaves the source as it was.
struct BadInputCase {
  const char* id;
  std::function<void(convertConfig&)> edit;
  // The dialog "CONVERT NOW" ends in, as "<title>|<start of the message>"; "{folder}" stands
  // for the source's folder.
  std::string convertDialog;
  bool deleteSource = false;  // the source goes after loading
};

class BadInputTest : public ConvertActionsTest,
                     public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, ConvertNowShowsAClearErrorAndKeepsTheSource) {
  const BadInputCase& c = GetParam();
  const fs::path folder = dir / "videos";
  const fs::path source = clipInFolder(folder);
  const std::string before = testing::ReadFile(source);
  ASSERT_NO_FATAL_FAILURE(load(source));
  c.edit(shell.screen->convert());
  if (c.deleteSource) {
    fs::remove(source);
  }

  convertNowAction(*shell.screen);
  ASSERT_NO_FATAL_FAILURE(waitForConversion());
  const std::vector<std::string> shown = ShownDialogs();
  ASSERT_EQ(shown.size(), 1U);
  std::string want = c.convertDialog;
  if (const size_t at = want.find("{folder}"); at != std::string::npos) {
    want.replace(at, 8, folder.string());
  }
  EXPECT_TRUE(shown[0].starts_with(want)) << shown[0];
  if (!c.deleteSource) {
    EXPECT_EQ(testing::ReadFile(source), before);
  }
  // Nothing is written above the source's folder.
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"videos"});
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

const BadInputCase kBadInput[] = {
    {"name_with_a_slash", [](convertConfig& s) { s.OutputBase = "no/such/folder"; },
     "Conversion Failed|convert failed: output name must not contain \"/\": no/such/folder"},
    {"name_climbing_out_of_the_folder", [](convertConfig& s) { s.OutputBase = "../escaped"; },
     "Conversion Failed|convert failed: output name must not contain \"/\": ../escaped"},
    // A blank name falls back to "converted".
    {"name_of_spaces", [](convertConfig& s) { s.OutputBase = "   "; },
     "Convert|Saved {folder}/converted.mp4"},
    {"crf_not_a_number", [](convertConfig& s) { s.CRF = "abc"; },
     "Conversion Failed|convert failed: exit status"},
    {"bitrate_not_a_number",
     [](convertConfig& s) {
       s.BitrateMode = "CBR";
       s.VideoBitrate = "fast";
     },
     "Conversion Failed|convert failed: exit status"},
    // The factor is passed through as typed; x264 takes one above its range as its highest.
    {"crf_out_of_range", [](convertConfig& s) { s.CRF = "99"; },
     "Convert|Saved {folder}/clip-convert.mp4"},
    {"source_deleted", [](convertConfig&) {}, "Conversion Failed|convert failed: exit status",
     true},
};
INSTANTIATE_TEST_SUITE_P(Form, BadInputTest, ::testing::ValuesIn(kBadInput),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace reelcraft
