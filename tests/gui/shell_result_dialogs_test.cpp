// The results of real runs (real ffmpeg) stay readable until the user closes them: a saved
// conversion is still told when the queue confirms a job, and each of two snippets keeps its
// own "Snippet Created".

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/convert/convert_actions.h"
#include "gui/convert/snippet_generation.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::OpenDialogs;
using testing::ShownDialogs;
using ::testing::UnorderedElementsAre;

class ResultDialogsTest : public ::testing::Test {
 protected:
  void load(double seconds) {
    MediaFixture media;
    media.width = 160;
    media.height = 90;
    media.fps = 10;
    media.duration = seconds;
    const fs::path clip = MakeMediaFixture(dir.path(), "clip.mp4", media);
    shell.state->loadVideo(clip.string());
    ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  }

  testing::TempDir dir;
  Shell shell;
};

TEST_F(ResultDialogsTest, TheSavedConversionStaysWhenTheQueueConfirmsAJob) {
  ASSERT_NO_FATAL_FAILURE(load(1));
  const std::string output = shell.screen->convert().OutputPath(shell.state->source()->Path);
  convertNowAction(*shell.screen);
  ASSERT_TRUE(RunUntil([&] {
    return !shell.state->convertBusy() && shell.state->directConvert().liveTasks() == 0;
  }));
  const std::string saved = "Convert|Saved " + output;
  ASSERT_EQ(ShownDialogs(), std::vector<std::string>{saved});

  // A job of its own name, which the queue starts and finishes.
  shell.screen->convert().OutputBase = "queued";
  addToQueueAction(*shell.screen);
  ASSERT_TRUE(RunUntil([&] {
    const auto jobs = shell.state->jobQueue()->List();
    return jobs.size() == 1 && jobs[0]->Status == queue::JobStatus::Completed;
  }));
  EXPECT_THAT(ShownDialogs(), UnorderedElementsAre(saved, "Queue|Job added to queue!"));
}

TEST_F(ResultDialogsTest, EachSnippetKeepsItsResultUntilItIsClosed) {
  ASSERT_NO_FATAL_FAILURE(load(3));
  std::vector<std::string> told;
  for (int made = 1; made <= 2; ++made) {
    generateSnippet(*shell.screen);
    ASSERT_TRUE(RunUntil([&] {
      return testing::SnippetsIn(dir.path()).size() == static_cast<size_t>(made) &&
             shell.screen->snippetsRunning() == 0 && shell.state->runningTasks() == 0;
    }));
  }
  for (const fs::path& snippet : testing::SnippetsIn(dir.path())) {
    told.push_back("Snippet Created|Saved " + snippet.string());
  }
  EXPECT_THAT(ShownDialogs(), UnorderedElementsAre(told[0], told[1]));

  // The newest is on top with the keyboard; closing it leaves the other to read.
  QDialog* newest = qobject_cast<QDialog*>(QApplication::activeWindow());
  ASSERT_NE(newest, nullptr);
  QTest::keyClick(newest, Qt::Key_Escape);
  Settle();
  ASSERT_EQ(OpenDialogs("informationDialog").size(), 1U);
}

}  // namespace
}  // namespace reelcraft
