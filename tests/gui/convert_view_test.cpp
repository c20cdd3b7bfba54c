// The convert screen around its form on the real window: the header's navigation between the
// loaded videos, the action bar as built and as the conversion watcher keeps it (through two
// conversions in a row from one screen, with a scripted ffmpeg), "Cancel" with nothing
// running, the cover display, and the layout at the window sizes a user meets (grabbed to
// test-output/screens/).

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include "core/convert/direct_run.h"
#include "gui/convert/cover_drop_area.h"
#include "gui/ui/elided_label.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Runs the convert screen in a real shell window on generated clips and works it through widgets
// found by object name in the shell's current body. Tests that need a source call loadAll() first,
// which returns when the background loading is over and the convert screen is active. Navigation,
// conversions and cover drops finish later than the click or event that starts them, so tests wait
// with RunUntil() for the visible result. A second, parameterised fixture repeats the layout test
// in windows of two sizes and saves pictures of both tabs.
class ConvertViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  void loadAll(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string name = "clip" + std::to_string(i + 1) + ".mp4";
      paths.push_back(MakeMediaFixture(dir.path(), name, {}).string());
    }
    shell.state->loadVideos(paths);
    // Fatal failures return from this helper only, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE. Waiting for the tasks as well as the count keeps a late load from
    // changing the screen under a test.
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->runningTasks() == 0 &&
             static_cast<int>(shell.state->loadedVideos().size()) == count &&
             shell.state->active() == screenKind::Convert;
    }));
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    return shell.Body()->findChild<T*>(QString::fromLatin1(name));
  }
  QPushButton* button(const char* name) const { return find<QPushButton>(name); }
  // The label may show a shortened text when it is narrow, so the comparison uses the full one.
  QString status() const { return find<ui::ElidedLabel>("convertStatus")->fullText(); }
  std::string position() const {
    // With a single video there is no such label, and the empty string stands for that.
    auto* label = find<QLabel>("videoPosition");
    return label == nullptr ? "" : label->text().toStdString();
  }

  TempDir dir;
  Shell shell;
};

TEST_F(ConvertViewTest, TheHeaderNavigatesBetweenLoadedVideosAndWraps) {
  ASSERT_NO_FATAL_FAILURE(loadAll(1));
  // With one video the navigation buttons are not built at all, as opposed to being built and
  // disabled.
  EXPECT_EQ(button("prevVideoButton"), nullptr);
  EXPECT_EQ(button("nextVideoButton"), nullptr);
  EXPECT_EQ(position(), "");
  EXPECT_EQ(shell.state->queueBtn(), button("viewQueueButton"));

  // With two videos, going back from the first and going forward from it both lead to the second,
  // so a swapped direction would pass; three tell them apart.
  for (int count : {2, 3}) {
    SCOPED_TRACE(count);
    ASSERT_NO_FATAL_FAILURE(loadAll(count));
    const std::string n = std::to_string(count);
    const std::string last = fmt::sprintf("Video %s of %s", n, n);
    // The round with two videos ends on the second, so this also shows that a new load starts
    // again at the first.
    EXPECT_EQ(position(), "Video 1 of " + n);
    // Back from the first wraps to the last, the next step wraps to the first again, and one more
    // reaches the second.
    button("prevVideoButton")->click();
    ASSERT_TRUE(RunUntil([&] { return position() == last; }));
    EXPECT_EQ(testing::ShownFileName(shell.Body()), "clip" + n + ".mp4");
    button("nextVideoButton")->click();
    ASSERT_TRUE(RunUntil([&] { return position() == "Video 1 of " + n; }));
    button("nextVideoButton")->click();
    ASSERT_TRUE(RunUntil([&] { return position() == "Video 2 of " + n; }));
    EXPECT_EQ(testing::ShownFileName(shell.Body()), "clip2.mp4");
  }
}

TEST_F(ConvertViewTest, TheActionBarStartsAsTheSourceAllows) {
  // A null source gives the screen its empty state, which has to be checked before a video is
  // loaded below.
  shell.state->showConvertView(nullptr);
  Settle();
  EXPECT_EQ(status(), QStringLiteral("Load a video to convert"));
  for (const char* name :
       {"cancelButton", "addToQueueButton", "convertNowButton", "generateSnippetButton"}) {
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(find<QProgressBar>("convertActivity")->isHidden());

  ASSERT_NO_FATAL_FAILURE(loadAll(1));
  EXPECT_EQ(status(), QStringLiteral("Ready to convert"));
  EXPECT_FALSE(button("cancelButton")->isEnabled());
  for (const char* name : {"addToQueueButton", "convertNowButton", "generateSnippetButton"}) {
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  }
}

TEST_F(ConvertViewTest, CancelWithNothingRunningDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(loadAll(1));
  QPushButton* cancel = button("cancelButton");
  EXPECT_FALSE(cancel->isEnabled());
  cancel->setEnabled(true);  // as it may be for a moment after a conversion ended
  // A disabled QPushButton ignores click(), so without enabling it first the handler would not be
  // reached.
  cancel->click();
  Settle();
  // The state's own status stays empty; the words on the status line are what the screen shows
  // when no conversion has reported.
  EXPECT_EQ(shell.state->convertStatus(), "");
  EXPECT_EQ(status(), QStringLiteral("Ready to convert"));
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
  EXPECT_TRUE(testing::OpenDialogs("informationDialog").empty());
}

// The watcher follows every conversion from the same screen: each run's progress shows on the
// status line and its "Cancel" works.
TEST_F(ConvertViewTest, TheStatusLineFollowsTwoConversionsInARow) {
  ASSERT_NO_FATAL_FAILURE(loadAll(1));
  TempDir fakes;
  // The scripted ffmpeg prints one progress report and then sleeps, so the run is still alive when
  // "Cancel" is pressed and does not end by itself first.
  testing::InstallFakeTool(fakes.path(), "ffmpeg",
                           "print out_time_ms=500000\\nprogress=continue\\n\nsleep 60\n");
  // Put on the path after the clip has been made and loaded, so that it takes part in the
  // conversions alone.
  testing::ScopedPathPrepend path(fakes.path());
  QWidget* screen = shell.Body();

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(button("convertNowButton")->isEnabled());
    button("convertNowButton")->click();
    // A progress report, not only the run's first texts, reaches the line.
    ASSERT_TRUE(RunUntil([&] {
      // Read once into a copy, so that the three comparisons below judge the same text.
      const std::string now = shell.state->convertStatus();
      return shell.state->convertBusy() && now != StatusPreparing && now != StatusRunning &&
             status().toStdString() == now && button("cancelButton")->isEnabled();
    }));
    EXPECT_FALSE(button("convertNowButton")->isEnabled());
    EXPECT_FALSE(find<QProgressBar>("convertActivity")->isHidden());

    button("cancelButton")->click();
    // The wait includes the live tasks and the enabled button, because the next round starts a
    // conversion at once and needs the previous one fully ended.
    ASSERT_TRUE(RunUntil([&] {
      return !shell.state->convertBusy() && shell.state->directConvert().liveTasks() == 0 &&
             status() == QString::fromUtf8(StatusCancelled.data()) &&
             button("convertNowButton")->isEnabled();
    }));
    EXPECT_FALSE(button("cancelButton")->isEnabled());
    EXPECT_TRUE(find<QProgressBar>("convertActivity")->isHidden());
  }
  EXPECT_EQ(shell.Body(), screen);  // never rebuilt
}

TEST_F(ConvertViewTest, ADroppedCoverShowsOnTheCoverDisplay) {
  ASSERT_NO_FATAL_FAILURE(loadAll(1));
  auto* display = find<QLabel>("coverDisplay");
  EXPECT_EQ(display->text(), QStringLiteral("Cover Art: none"));
  const fs::path picture = dir / "front.png";
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::green);
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
  auto mime = testing::fileDrop({picture});
  auto* area = shell.Body()->findChild<CoverDropArea*>();
  ASSERT_NE(area, nullptr);
  const QPoint at(area->width() / 2, area->height() / 2);
  // Qt offers a drag to a widget before dropping on it, so the enter event goes first. Both events
  // hold only a pointer to the mime data, which must outlive them.
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(area, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(area, &drop);
  // The cover path is set some time after the drop has been delivered, so it has to be awaited.
  ASSERT_TRUE(RunUntil([&] { return !shell.screen->convert().CoverArtPath.empty(); }));
  // The label was found before the drop, so this also relies on the screen not being rebuilt by a
  // new cover.
  EXPECT_EQ(display->text().toStdString(),
            "Cover Art: " + fs::path(shell.screen->convert().CoverArtPath).filename().string());
}

// The visible buttons and one-line labels under `root` narrower than their words.
std::vector<std::string> clippedTexts(QWidget* root) {
  std::vector<std::string> clipped;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Visibility is asked relative to the root, so the widgets of the tab that is not shown are
    // left out.
    if (!w->isVisibleTo(root)) {
      continue;
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      // The words alone are not enough: the style's button margin is added to the width that the
      // text needs.
      const int needed = b->fontMetrics().horizontalAdvance(b->text()) +
                         b->style()->pixelMetric(QStyle::PM_ButtonMargin);
      if (b->width() < needed) {
        clipped.push_back("button " + b->text().toStdString());
      }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      // Labels that wrap, or that have a minimum width of 1, may be narrower than their text on
      // purpose and are not reported.
      if (!l->wordWrap() && l->minimumWidth() != 1 && !l->text().isEmpty() &&
          l->width() < l->sizeHint().width()) {
        clipped.push_back("label " + l->text().toStdString());
      }
    }
  }
  return clipped;
}

class ConvertLayoutTest : public ::testing::TestWithParam<QSize> {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }
  // The window size comes from the test parameter, and the shell takes it at construction, before
  // a screen is laid out in it.
  ConvertLayoutTest() : shell(GetParam().width(), GetParam().height()) {}
  TempDir dir;
  Shell shell;
};

TEST_P(ConvertLayoutTest, BothTabsFitTheWindowAndTheOptionsScroll) {
  shell.state->loadVideo(MakeMediaFixture(dir.path(), "clip.mp4", {}).string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  QWidget* window = shell.window.get();
  const std::string size =
      std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  const fs::path shots = fs::current_path() / "test-output" / "screens";
  fs::create_directories(shots);
  // Maps a widget into window coordinates, since the panel and the controls have different
  // parents.
  auto rectOf = [window](const QWidget* w) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  };
  auto* tabs = shell.Body()->findChild<QTabWidget*>(QStringLiteral("convertTabs"));
  auto* panel = shell.Body()->findChild<QWidget*>(QStringLiteral("optionsPanel"));
  ASSERT_NE(tabs, nullptr);
  // Everything the Simple tab can show: the batch settings and the DVD box.
  shell.Body()->findChild<QPushButton*>(QStringLiteral("batchSettingsButton"))->click();
  auto* format = shell.Body()->findChild<QComboBox*>(QStringLiteral("format"));
  format->setCurrentIndex(format->findText(QStringLiteral("DVD-NTSC (MPEG-2)")));
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    tabs->setCurrentIndex(tab);
    Settle();
    EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(
        (shots / ("convert-" + size + (tab == 0 ? "-simple" : "-advanced") + ".png")).string())));
    // Comparing with an empty list, not just asking for emptiness, makes a failure print the texts
    // that were cut off.
    EXPECT_EQ(clippedTexts(window), std::vector<std::string>{});
    // QRect::right() is the last column inside the rectangle, so in a 1024 wide window the limit
    // is 1023.
    EXPECT_LE(rectOf(panel).right(), window->width() - 1);
    // The last control of the tab can be scrolled into its view.
    auto* area = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(area, nullptr);
    const char* last = tab == 0 ? "quality" : "inverseTelecine";
    auto* control = shell.Body()->findChild<QWidget*>(QString::fromLatin1(last));
    // With margins of 0 it scrolls no further than needed, so the control may end up exactly at
    // the edge of the view.
    area->ensureWidgetVisible(control, 0, 0);
    Settle();
    // The viewport is measured, not the scroll area, because the area also includes its frame and
    // scroll bars.
    const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
    EXPECT_TRUE(view.contains(rectOf(control))) << last;
    // Of the two sizes only 1024×640 is below 700 high; there the Advanced tab must really need
    // scrolling, or the check above would have proved little.
    if (tab == 1 && GetParam().height() < 700) {
      EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
      EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(
          (shots / ("convert-" + size + "-advanced-scrolled.png")).string())));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ConvertLayoutTest,
                         ::testing::Values(QSize(1280, 800), QSize(1024, 640)));

}  // namespace
}  // namespace reelcraft
