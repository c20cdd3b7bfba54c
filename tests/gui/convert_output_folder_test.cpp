// Where the convert screen's outputs go and what its result dialogs offer, in the real
// widgets with real ffmpeg: the output-folder control with its folder dialog, a conversion and a
// snippet written into the chosen folder, a folder that cannot take them refused at once,
// "Open Folder" through the desktop's URL handling, "Play" in the outside player (a recording
// ffplay on PATH) stopped by loading another video, and the snippet's quality score.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/convert/convert_actions.h"
#include "gui/convert/snippet_generation.h"
#include "gui/ui/elided_label.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::OpenDialogs;
using testing::RunUntil;
using testing::Settle;

// Stands in for the desktop's file manager: records every URL the application asks it to open.
class urlRecorder : public QObject {
  Q_OBJECT

 public:
  urlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~urlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  urlRecorder(const urlRecorder&) = delete;
  urlRecorder& operator=(const urlRecorder&) = delete;

  std::vector<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

QString qs(const fs::path& path) {
  return QString::fromStdString(path.string());
}

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MediaFixture media;
    media.width = 160;
    media.height = 90;
    media.fps = 10;
    media.duration = 3;
    clip = testing::MakeMediaFixture(sources.path(), "clip.mp4", media);
    other = testing::MakeMediaFixture(sources.path(), "other.mp4", media);
  }
  void load(const fs::path& file) {
    shell.state->loadVideo(file.string());
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->source() != nullptr && shell.state->source()->Path == file.string() &&
             shell.Body() != nullptr && folderControl() != nullptr;
    }));
  }
  QComboBox* folderControl() const {
    return shell.Body()->findChild<QComboBox*>(QStringLiteral("outputFolder"));
  }
  QString hintTip() const {
    return shell.Body()->findChild<ui::ElidedLabel*>(QStringLiteral("outputHint"))->toolTip();
  }
  // Picks "Choose Folder…" and confirms `folder` in the dialog, as a user does.
  void chooseFolder(const fs::path& folder) {
    QComboBox* control = folderControl();
    Q_EMIT control->activated(control->count() - 1);
    Settle();
    const std::vector<QFileDialog*> open = OpenDialogs<QFileDialog>("outputFolderDialog");
    ASSERT_EQ(open.size(), 1U);
    open.front()->setDirectory(qs(folder.parent_path()));
    auto* field = open.front()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(qs(folder.filename()));
    QTest::keyClick(field, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(OpenDialogs<QFileDialog>("outputFolderDialog").empty());
  }
  // The one open information dialog with that title, once it shows.
  QDialog* resultDialog(const QString& title) {
    QDialog* found = nullptr;
    EXPECT_TRUE(RunUntil([&] {
      for (QDialog* d : OpenDialogs("informationDialog")) {
        if (d->windowTitle() == title) {
          found = d;
        }
      }
      return found != nullptr;
    }));
    return found;
  }
  // The texts of the dialog's visible buttons, sorted (the platform's button layout orders them).
  static std::vector<std::string> buttons(const QDialog* dialog) {
    std::vector<std::string> texts;
    for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->isVisible()) {
        texts.push_back(b->text().toStdString());
      }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  testing::TempDir sources;
  testing::TempDir out;
  fs::path clip;
  fs::path other;
  testing::Shell shell;
};

TEST_F(OutputFolderTest, AChosenFolderTakesTheConversionAndOpenFolderShowsIt) {
  ASSERT_NO_FATAL_FAILURE(load(clip));
  QComboBox* control = folderControl();
  EXPECT_EQ(control->currentText(), QStringLiteral("Next to the source"));
  EXPECT_EQ(hintTip(), qs(sources / "clip-convert.mp4"));

  ASSERT_NO_FATAL_FAILURE(chooseFolder(out.path()));
  EXPECT_EQ(shell.screen->convert().OutputFolder, out.path().string());
  EXPECT_EQ(folderControl()->currentText(), qs(out.path()));
  EXPECT_EQ(hintTip(), qs(out / "clip-convert.mp4"));

  // The choice holds when another video is shown.
  ASSERT_NO_FATAL_FAILURE(load(other));
  EXPECT_EQ(folderControl()->currentText(), qs(out.path()));
  EXPECT_EQ(hintTip(), qs(out / "other-convert.mp4"));

  convertNowAction(*shell.screen);
  QDialog* saved = resultDialog(QStringLiteral("Convert"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(testing::DialogText(saved), QStringLiteral("Saved ") + qs(out / "other-convert.mp4"));
  EXPECT_TRUE(fs::exists(out / "other-convert.mp4"));
  EXPECT_FALSE(fs::exists(sources / "other-convert.mp4"));
  EXPECT_EQ(buttons(saved), (std::vector<std::string>{"OK", "Open Folder"}));

  urlRecorder desktop;
  QTest::mouseClick(saved->findChild<QPushButton*>(QStringLiteral("openFolderButton")),
                    Qt::LeftButton);
  Settle();
  EXPECT_EQ(desktop.opened, (std::vector<QUrl>{QUrl::fromLocalFile(qs(out.path()))}));
  EXPECT_TRUE(saved->isVisible());

  // Back to beside the source.
  Q_EMIT folderControl()->activated(0);
  Settle();
  EXPECT_EQ(shell.screen->convert().OutputFolder, "");
  EXPECT_EQ(hintTip(), qs(sources / "other-convert.mp4"));
}

TEST_F(OutputFolderTest, AFolderGoneSinceItWasChosenIsRefusedBeforeAnythingRuns) {
  ASSERT_NO_FATAL_FAILURE(load(clip));
  const fs::path gone = out / "gone";
  fs::create_directory(gone);
  ASSERT_NO_FATAL_FAILURE(chooseFolder(gone));
  fs::remove(gone);
  const std::string why = "output folder does not exist: " + gone.string();

  convertNowAction(*shell.screen);
  Settle();
  addToQueueAction(*shell.screen);
  Settle();
  shell.screen->convert().FrameRate = "5";  // a re-encode would show its progress dialog
  generateSnippet(*shell.screen);
  Settle();
  EXPECT_TRUE(OpenDialogs("snippetProgressDialog").empty());
  std::vector<std::string> shown = testing::ShownDialogs();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Conversion Failed|convert failed: " + why,
                                             "Error|" + why, "Error|snippet failed: " + why}));
  EXPECT_FALSE(shell.state->convertBusy());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  EXPECT_EQ(shell.state->runningTasks(), 0);
}

// Every start refused for its output folder says why in the log, once, whichever way it was
// asked for: "CONVERT NOW", "Add to Queue", a snippet and a batch of files.
TEST_F(OutputFolderTest, EveryRefusedStartIsLoggedWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(load(clip));
  const fs::path chosen = out / "chosen";
  const struct {
    const char* name;
    std::function<void()> spoil;  // what becomes of the folder after it was chosen
    std::string why;
  } cases[] = {
      {"gone", [&] { fs::remove(chosen); }, "output folder does not exist: " + chosen.string()},
      {"a file now",
       [&] {
         fs::remove(chosen);
         testing::WriteFile(chosen, "");
       },
       "output folder is not a folder: " + chosen.string()},
      {"a link to itself",
       [&] {
         fs::remove(chosen);
         fs::create_symlink(chosen.filename(), chosen);
       },
       "cannot write in output folder " + chosen.string() + ": Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(chosen);
    fs::create_directory(chosen);
    ASSERT_NO_FATAL_FAILURE(chooseFolder(chosen));
    c.spoil();

    const testing::ShellLog log;
    convertNowAction(*shell.screen);
    Settle();
    addToQueueAction(*shell.screen);
    Settle();
    generateSnippet(*shell.screen);
    Settle();
    shell.state->batchAddToQueue(shell.screen->convert(), {clip.string(), other.string()});
    Settle();
    std::vector<std::string> refusals;
    for (const std::string& line : log.Lines()) {
      if (line.find("refused") != std::string::npos) {
        refusals.push_back(line);
      }
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "[FFMPEG] convert refused: " + c.why,
                            "[SYS] convert job refused: " + c.why,
                            "[FFMPEG] snippet refused: " + c.why,
                            "[MODULE] batch refused: " + c.why,
                        }));
    EXPECT_TRUE(shell.state->jobQueue()->List().empty());
    for (QDialog* d : OpenDialogs("errorDialog")) {
      d->close();
    }
    Settle();
  }
}

TEST_F(OutputFolderTest, ASnippetPlaysInTheOutsidePlayerAndGetsAQualityScore) {
  testing::TempDir tools;
  const fs::path args = tools / "ffplay-args";
  testing::InstallFakeTool(tools.path(), "ffplay", "record " + args.string() + "\nsleep 60\n");
  testing::ScopedPathPrepend path(tools.path());
  ASSERT_NO_FATAL_FAILURE(load(clip));
  ASSERT_NO_FATAL_FAILURE(chooseFolder(out.path()));
  auto* quality = shell.Body()->findChild<QLabel*>(QStringLiteral("snippetQuality"));
  ASSERT_NE(quality, nullptr);
  EXPECT_TRUE(quality->isHidden());

  shell.screen->convert().FrameRate = "5";  // a filter: the snippet is re-encoded
  generateSnippet(*shell.screen);
  QDialog* created = resultDialog(QStringLiteral("Snippet Created"));
  ASSERT_NE(created, nullptr);
  const QString text = testing::DialogText(created);
  ASSERT_TRUE(text.startsWith(QStringLiteral("Saved ") + qs(out / "clip-snippet-")));
  const std::string snippet = text.mid(6).toStdString();
  EXPECT_EQ(buttons(created), (std::vector<std::string>{"OK", "Open Folder", "Play"}));

  // The score follows once measured.
  ASSERT_TRUE(RunUntil([&] { return !quality->isHidden(); }));
  EXPECT_TRUE(quality->text().startsWith(QStringLiteral("Quality (SSIM) of the last snippet: 0.")))
      << quality->text().toStdString();
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));

  QTest::mouseClick(created->findChild<QPushButton*>(QStringLiteral("playSnippetButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(testing::Eventually([&] { return fs::exists(args); }));
  ASSERT_TRUE(testing::Eventually(
      [&] { return testing::ReadFile(args).find(snippet + "\n--\n") != std::string::npos; }));
  const std::string recorded = testing::ReadFile(args);
  EXPECT_NE(recorded.find("ReelcraftPlayer\n"), std::string::npos) << recorded;
  EXPECT_EQ(testing::ChildProcesses().size(), 1U);

  // Another video on show stops it.
  ASSERT_NO_FATAL_FAILURE(load(other));
  EXPECT_TRUE(testing::Eventually([] { return testing::ChildProcesses().empty(); }));

  // A stream copy has no score to show.
  shell.screen->convert().FrameRate = "Source";
  generateSnippet(*shell.screen);
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  auto* after = shell.Body()->findChild<QLabel*>(QStringLiteral("snippetQuality"));
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->isHidden()) << after->text().toStdString();
}

}  // namespace
}  // namespace reelcraft

#include "convert_output_folder_test.moc"
