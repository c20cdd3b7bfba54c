// "Generate Snippet" from the convert screen's state on real fixture files with real ffmpeg:
// a stream copy and a re-encode (outputs probed), the progress dialog's Cancel and the
// application's shutdown in the middle of a long re-encode, two snippets at once, a failing
// ffmpeg, and a sound-only file whose one picture is its cover.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "core/media/temp_paths.h"
#include "gui/convert/convert_actions.h"
#include "gui/convert/snippet_generation.h"
#include "media_fixtures.h"
#include "probed_media.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::OpenDialogs;

// Covers are not extracted: these checks look at the streams only.
videoSource probed(const fs::path& file) {
  return testing::Probed(file, coverExtraction::Skip);
}

QDialog* onlyDialog(const char* name) {
  const std::vector<QDialog*> open = OpenDialogs(name);
  return open.size() == 1 ? open.front() : nullptr;
}

class SnippetTest : public ::testing::Test {
 protected:
  // Loads `file` as the application does and makes it the source.
  void load(const fs::path& file) {
    shell.state->loadVideo(file.string());
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->source() != nullptr && shell.state->source()->Path == file.string();
    }));
  }
  fs::path fixture(const std::string& name, double seconds, int width = 160, int height = 90) {
    MediaFixture media;
    media.width = width;
    media.height = height;
    media.fps = 10;
    media.duration = seconds;
    return MakeMediaFixture(dir.path(), name, media);
  }
  // Waits for the run's outcome dialog (or for every task to end) and returns its text.
  QString outcome(const char* dialogName) {
    EXPECT_TRUE(RunUntil(
        [&] { return !OpenDialogs(dialogName).empty() || shell.state->runningTasks() == 0; }));
    const QDialog* dialog = onlyDialog(dialogName);
    return dialog == nullptr ? QString() : testing::DialogSummary(dialog);
  }

  testing::TempDir dir;
  Shell shell;
};

TEST_F(SnippetTest, AStreamCopyShowsNoProgressAndSavesBesideTheSource) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("my clip.mp4", 4)));

  generateSnippet(*shell.screen);
  Settle();
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
  const QString shown = outcome("informationDialog");

  const std::vector<fs::path> written = testing::SnippetsIn(dir.path());
  ASSERT_EQ(written.size(), 1U);
  EXPECT_TRUE(written[0].filename().string().starts_with("my clip-snippet-"));
  EXPECT_EQ(shown, QStringLiteral("Snippet Created|Saved ") + QString::fromStdString(written[0]));
  const videoSource snippet = probed(written[0]);
  EXPECT_EQ(snippet.VideoCodec, "h264");
  EXPECT_EQ(snippet.Height, 90);
  EXPECT_NEAR(snippet.Duration, 4, 0.5);
}

TEST_F(SnippetTest, AReEncodeShowsTheProgressDialogUntilItEnds) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 3)));
  shell.screen->convert().TargetResolution = "720p";

  generateSnippet(*shell.screen);
  QDialog* progress = onlyDialog("snippetProgressDialog");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->windowTitle(), QStringLiteral("Generating Snippet"));
  EXPECT_EQ(progress->findChild<QLabel*>(QStringLiteral("snippetProgressMessage"))->text(),
            QStringLiteral(
                "Generating 20-second snippet...\nThis may take 20-30 seconds for WMV files."));
  const QList<QAbstractButton*> buttons = progress->findChild<QDialogButtonBox*>()->buttons();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));

  const QString shown = outcome("informationDialog");
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
  const std::vector<fs::path> written = testing::SnippetsIn(dir.path());
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(shown, QStringLiteral("Snippet Created|Saved ") + QString::fromStdString(written[0]));
  EXPECT_EQ(probed(written[0]).Height, 720);
}

// A 4K re-encode of 20 seconds runs long enough to be stopped in the middle.
class LongSnippetTest : public SnippetTest {
 protected:
  void startLongSnippet(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(load(fixture(name, 40, 320, 180)));
    shell.screen->convert().TargetResolution = "4K";
    generateSnippet(*shell.screen);
  }
  // Once ffmpeg has begun writing its staged file, so there is a partial file to remove.
  void waitForPartialFile(const std::string& stem) {
    ASSERT_TRUE(RunUntil([&] {
      for (const fs::path& p : testing::StagedFiles(dir.path())) {
        std::error_code ec;
        if (p.filename().string().starts_with("." + stem) && fs::file_size(p, ec) > 0 && !ec) {
          return true;
        }
      }
      return false;
    }));
  }
  void expectNothingLeft() {
    EXPECT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
    EXPECT_TRUE(testing::ChildProcesses().empty());
    EXPECT_TRUE(testing::SnippetsIn(dir.path()).empty());
    EXPECT_TRUE(OpenDialogs("errorDialog").empty());
    EXPECT_TRUE(OpenDialogs("informationDialog").empty());
  }
};

TEST_F(LongSnippetTest, CancelInTheProgressDialogStopsTheSnippet) {
  ASSERT_NO_FATAL_FAILURE(startLongSnippet("long.mp4"));
  QDialog* progress = onlyDialog("snippetProgressDialog");
  ASSERT_NE(progress, nullptr);
  ASSERT_NO_FATAL_FAILURE(waitForPartialFile("long-snippet-"));

  QTest::mouseClick(progress->findChild<QDialogButtonBox*>()->buttons().at(0), Qt::LeftButton);
  expectNothingLeft();
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
}

TEST_F(LongSnippetTest, ShutdownStopsTheSnippet) {
  ASSERT_NO_FATAL_FAILURE(startLongSnippet("long.mp4"));
  ASSERT_NO_FATAL_FAILURE(waitForPartialFile("long-snippet-"));

  shell.state->shutdown();
  Settle();
  expectNothingLeft();
}

TEST_F(LongSnippetTest, EachSnippetHasItsOwnDialogAndCancel) {
  ASSERT_NO_FATAL_FAILURE(startLongSnippet("first.mp4"));
  ASSERT_NO_FATAL_FAILURE(load(fixture("second.mp4", 3)));
  shell.screen->convert().TargetResolution = "720p";
  generateSnippet(*shell.screen);
  const std::vector<QDialog*> dialogs = OpenDialogs("snippetProgressDialog");
  ASSERT_EQ(dialogs.size(), 2U);
  ASSERT_NO_FATAL_FAILURE(waitForPartialFile("first-snippet-"));

  // The dialogs are listed in no set order: cancel the long one, whichever it is, while it
  // still runs, by cancelling the dialog that stays open after the short one is done.
  ASSERT_TRUE(RunUntil([] { return !OpenDialogs("informationDialog").empty(); }));
  const std::vector<QDialog*> left = OpenDialogs("snippetProgressDialog");
  ASSERT_EQ(left.size(), 1U);
  QTest::mouseClick(left[0]->findChild<QDialogButtonBox*>()->buttons().at(0), Qt::LeftButton);
  EXPECT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));

  const std::vector<fs::path> written = testing::SnippetsIn(dir.path());
  ASSERT_EQ(written.size(), 1U);
  EXPECT_TRUE(written[0].filename().string().starts_with("second-snippet-"));
  EXPECT_EQ(testing::DialogText(onlyDialog("informationDialog")),
            QStringLiteral("Saved ") + QString::fromStdString(written[0]));
  EXPECT_TRUE(OpenDialogs("errorDialog").empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(SnippetTest, AFailingFfmpegShowsTheErrorAndClosesTheProgress) {
  ASSERT_NO_FATAL_FAILURE(load(fixture("clip.mp4", 3)));
  shell.screen->convert().TargetResolution = "720p";
  const fs::path bin = dir / "bin";
  fs::create_directory(bin);
  testing::InstallFakeTool(bin, "ffmpeg", "eprint clip.mp4: Invalid data found\nexit 1\n");
  const testing::ScopedPathPrepend fake(bin);

  generateSnippet(*shell.screen);
  EXPECT_EQ(OpenDialogs("snippetProgressDialog").size(), 1U);
  EXPECT_EQ(outcome("errorDialog"),
            QStringLiteral("Error|snippet failed: exit status 1: clip.mp4: Invalid data found"));
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
}

// The quality line under the settings after a re-encode, for a lossless snippet of a
// 29.97 fps source whose first frame after the seek lies a tenth of a frame after it (start
// 0.53, frame at 0.5339): the score of frames paired with the frames they were made from. Then
// the same with a comparison that fails: the line says that there is no score, and why.
TEST_F(SnippetTest, TheQualityLineShowsTheScoreOrWhyThereIsNone) {
  MediaFixture media;
  media.width = 128;
  media.height = 720;
  media.rate = "30000/1001";
  media.duration = 21.05;
  media.audio = false;
  ASSERT_NO_FATAL_FAILURE(load(MakeMediaFixture(dir.path(), "ntsc.mp4", media)));
  shell.screen->convert().Quality = "Lossless";
  shell.screen->convert().TargetResolution = "720p";  // the source's height: a re-encode
  auto qualityLine = [&] {
    return shell.Body()->findChild<QLabel*>(QStringLiteral("snippetQuality"));
  };
  ASSERT_NE(qualityLine(), nullptr);
  EXPECT_TRUE(qualityLine()->isHidden());

  generateSnippet(*shell.screen);
  ASSERT_TRUE(RunUntil([&] { return !qualityLine()->isHidden(); }));
  EXPECT_EQ(qualityLine()->text().toStdString(),
            "Quality (SSIM) of the last snippet: 1.000 (visually lossless)");
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  for (QDialog* created : OpenDialogs("informationDialog")) {
    created->close();
  }

  // The snippet is made by the real ffmpeg; the comparison, recognised by its ssim filter,
  // goes to a fake one that fails.
  const std::string realFFmpeg = testing::RunProgram({"sh", "-c", "command -v ffmpeg"}).out;
  ASSERT_FALSE(realFFmpeg.empty());
  const fs::path bin = dir / "bin";
  fs::create_directory(bin);
  const fs::path scoring =
      testing::InstallFakeTool(bin, "scoring-ffmpeg", "eprint Conversion failed!\nexit 1\n");
  testing::WriteFile(bin / "ffmpeg", "#!/bin/sh\ncase \"$*\" in *]ssim=*) exec '" +
                                         scoring.string() + "' \"$@\";; esac\nexec '" +
                                         realFFmpeg.substr(0, realFFmpeg.find('\n')) +
                                         "' \"$@\"\n");
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const testing::ScopedPathPrepend fake(bin);

  generateSnippet(*shell.screen);
  ASSERT_TRUE(RunUntil(
      [&] { return qualityLine()->text().startsWith(QStringLiteral("Quality: not measured")); }));
  EXPECT_EQ(qualityLine()->text().toStdString(),
            "Quality: not measured (exit status 1: Conversion failed!)");
  EXPECT_FALSE(qualityLine()->isHidden());
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  EXPECT_EQ(testing::SnippetsIn(dir.path()).size(), 2U);
}

// Bad input ends in ffmpeg's refusal, with the progress dialog gone and the source as it was.
struct BadSnippetCase {
  const char* id;
  std::function<void(convertConfig&)> edit;
  bool deleteSource = false;  // the source goes after loading
};

class BadSnippetTest : public SnippetTest, public ::testing::WithParamInterface<BadSnippetCase> {};

TEST_P(BadSnippetTest, FfmpegsRefusalShowsAsTheSnippetError) {
  const BadSnippetCase& c = GetParam();
  const fs::path source = fixture("clip.mp4", 3);
  const std::string before = testing::ReadFile(source);
  ASSERT_NO_FATAL_FAILURE(load(source));
  shell.screen->convert().TargetResolution = "720p";
  c.edit(shell.screen->convert());
  if (c.deleteSource) {
    fs::remove(source);
  }

  generateSnippet(*shell.screen);
  EXPECT_TRUE(
      outcome("errorDialog").startsWith(QStringLiteral("Error|snippet failed: exit status")));
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  if (!c.deleteSource) {
    EXPECT_EQ(testing::ReadFile(source), before);
  }
}

const BadSnippetCase kBadSnippets[] = {
    {"crf_not_a_number", [](convertConfig& s) { s.CRF = "abc"; }},
    {"source_deleted", [](convertConfig&) {}, true},
};
INSTANTIATE_TEST_SUITE_P(Form, BadSnippetTest, ::testing::ValuesIn(kBadSnippets),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(SnippetTest, WithoutASourceTheSnippetDialogAsksForOne) {
  generateSnippet(*shell.screen);
  EXPECT_EQ(outcome("informationDialog"), QStringLiteral("Snippet|Load a video first."));
  EXPECT_EQ(shell.state->runningTasks(), 0);
}

// Sound only, with a 64x48 attached picture: its only video stream is its cover, so it loads
// with that picture as the cover setting.
fs::path makeSoundWithCover(const fs::path& dir) {
  return testing::MakeSoundWithCoverFixture(dir, "sound with cover.mp4", 3);
}

// What the temporary directory holds, by name.
std::set<std::string> temporaryFiles() {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(TempDirectory())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The snippet and the output carry the cover too; measuring the one and checking the other
// extract no picture of theirs into the temporary directory.
TEST_F(SnippetTest, ASoundOnlyFileWithItsCoverSnipsAndConverts) {
  ASSERT_NO_FATAL_FAILURE(load(makeSoundWithCover(dir.path())));
  ASSERT_FALSE(shell.screen->convert().CoverArtPath.empty());
  const std::set<std::string> temporaryBefore = temporaryFiles();

  generateSnippet(*shell.screen);
  const QString snipped = outcome("informationDialog");
  const std::vector<fs::path> written = testing::SnippetsIn(dir.path());
  ASSERT_EQ(written.size(), 1U) << snipped.toStdString();
  EXPECT_EQ(snipped, QStringLiteral("Snippet Created|Saved ") + QString::fromStdString(written[0]));
  EXPECT_TRUE(shell.screen->lastSnippet().has_value());
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
  EXPECT_EQ(probed(written[0]).AudioCodec, "aac");
  onlyDialog("informationDialog")->close();
  Settle();

  convertNowAction(*shell.screen);
  ASSERT_TRUE(RunUntil([&] { return !shell.state->convertBusy(); }));
  const std::string output = shell.screen->convert().OutputPath(shell.state->source()->Path);
  EXPECT_EQ(outcome("informationDialog"),
            QStringLiteral("Convert|Saved ") + QString::fromStdString(output));
  EXPECT_TRUE(OpenDialogs("errorDialog").empty());
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
  const videoSource converted = probed(output);
  EXPECT_EQ(converted.AudioCodec, "aac");
  EXPECT_NEAR(converted.Duration, 3, 0.5);
}

}  // namespace
}  // namespace reelcraft
