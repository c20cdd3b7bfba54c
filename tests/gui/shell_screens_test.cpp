// The screens as a user meets them, fed by real jobs: real clips dropped on the Convert tile
// go through the batch add, the real queue runs real ffmpeg, and the window is grabbed at each
// step (PNG files in test-output/screens/ of the working directory). Besides the texts, every
// grab is checked for words that do not fit: a button or a one-line label narrower than its
// text.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include "core/convert/queue_executor.h"
#include "gui/shell/module_tile.h"
#include "gui/ui/job_item.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::fileUrl;

// The real executor, except that the run of one job (by title) stops at its first report of
// some progress until released, so a grab can catch it running beside finished and waiting jobs.
class GatedExecutor {
 public:
  explicit GatedExecutor(std::string holdTitle) : holdTitle_(std::move(holdTitle)) {}

  queue::JobExecutor executor() {
    return [this](std::stop_token stop, const queue::Job& job, const queue::ProgressFunc& report) {
      if (job.Title != holdTitle_) {
        return jobExecutor(stop, job, report);
      }
      const queue::ProgressFunc gated = [&](double percent) {
        report(percent);
        if (percent <= 0) {
          return;
        }
        std::unique_lock lock(mu_);
        holding_ = true;
        wake_.notify_all();
        wake_.wait(lock, stop, [this] { return released_; });
        holding_ = false;
      };
      return jobExecutor(stop, job, gated);
    };
  }
  bool holding() {
    std::lock_guard lock(mu_);
    return holding_;
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  const std::string holdTitle_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  bool holding_ = false;   // guarded by mu_
  bool released_ = false;  // guarded by mu_
};

// Saves a grab of the widget as test-output/screens/<name>.png and returns the picture.
QImage grabAs(QWidget* widget, const std::string& name) {
  const fs::path dir = fs::current_path() / "test-output" / "screens";
  fs::create_directories(dir);
  QImage image = widget->grab().toImage();
  const fs::path file = dir / (name + ".png");
  EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
  std::cout << "screenshot: " << file.string() << "\n";
  return image;
}

// The visible buttons and one-line labels under `root` whose text does not fit their width.
// Labels that give up width on purpose (a minimum width of 1 px, with a tooltip) are skipped.
std::vector<std::string> clippedTexts(QWidget* root) {
  std::vector<std::string> clipped;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) {
      continue;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      // The room the style needs around the words; its size hint adds a minimum width too.
      const QStyle* style = button->style();
      const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                         style->pixelMetric(QStyle::PM_ButtonMargin) +
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
      if (button->width() < needed) {
        clipped.push_back("button " + button->text().toStdString());
      }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->wordWrap() && label->minimumWidth() != 1 && !label->text().isEmpty() &&
          label->width() < label->sizeHint().width()) {
        clipped.push_back("label " + label->text().toStdString());
      }
    }
  }
  return clipped;
}

// The visible buttons' texts, in no particular order.
std::vector<std::string> buttonTexts(QWidget* root) {
  std::vector<std::string> texts;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->isVisibleTo(root)) {
      texts.push_back(b->text().toStdString());
    }
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Runs a drop of files onto a widget of the window the way the windowing system delivers it.
void dropOn(QWidget* target, const std::vector<fs::path>& files) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const fs::path& file : files) {
    urls.push_back(fileUrl(file));
  }
  mime.setUrls(urls);
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

// The contrast ratio of two colours as the web's accessibility guidelines define it: 1 for
// the same colour, 21 for black on white; 4.5 and more reads as body text.
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The visible words under `root` that do not stand out from what they are drawn on: flat
// buttons and labels over the dark background, other buttons over their own face.
std::vector<std::string> unreadableTexts(QWidget* root) {
  const QColor background = ui::ToQColor(ui::backgroundColor);
  std::vector<std::string> unreadable;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) {
      continue;
    }
    const QPalette& p = w->palette();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      const QColor behind = button->isFlat() ? background : p.color(QPalette::Button);
      if (contrast(p.color(QPalette::ButtonText), behind) < 4.5) {
        unreadable.push_back("button " + button->text().toStdString());
      }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty() && contrast(p.color(QPalette::WindowText), background) < 4.5) {
        unreadable.push_back("label " + label->text().toStdString());
      }
    }
  }
  return unreadable;
}

QDialog* informationDialog() {
  const auto boxes = testing::OpenDialogs("informationDialog");
  return boxes.empty() ? nullptr : boxes.front();
}

QDialog* errorDialog() {
  const auto dialogs = testing::OpenDialogs("errorDialog");
  return dialogs.empty() ? nullptr : dialogs.front();
}

void closeDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(w) != nullptr && w->isVisible()) {
      w->close();
    }
  }
  Settle();
}

class ScreensTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  ScreensTest() : gate("Convert b.mkv"), shell(1280, 800, gate.executor()) {
    MediaFixture spec;
    spec.duration = 2.5;
    a = MakeMediaFixture(dir.path(), "a.mp4", spec);
    b = MakeMediaFixture(dir.path(), "b.mkv", spec);
    c = MakeMediaFixture(dir.path(), "c.mov", spec);
    gone = MakeMediaFixture(dir.path(), "moved away.mp4", spec);
    broken = dir / "broken.mp4";
    testing::WriteFile(broken, "not a video at all");
  }
  ~ScreensTest() override { gate.release(); }

  QWidget* window() const { return shell.window.get(); }
  const ui::jobCard* card(const std::string& title) const {
    for (const queue::JobRef& job : shell.state->jobQueue()->List()) {
      if (job->Title == title) {
        return shell.state->queueView()->card(job->ID);
      }
    }
    return nullptr;
  }
  queue::JobStatus status(const std::string& title) const {
    for (const queue::JobRef& job : shell.state->jobQueue()->List()) {
      if (job->Title == title) {
        return job->Status;
      }
    }
    return queue::JobStatus::Empty;
  }

  TempDir dir;
  fs::path a, b, c, gone, broken;
  GatedExecutor gate;
  Shell shell;
};

TEST_F(ScreensTest, ABatchOfRealClipsFromTheMenuThroughTheQueue) {
  appState& state = *shell.state;
  state.showMainMenu();
  Settle();
  grabAs(window(), "01-main-menu");
  EXPECT_EQ(state.statsBar()->text(), QStringLiteral("○ No active jobs"));
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});

  // Five files on the Convert tile: four videos are queued, the text file is named.
  dropOn(state.mainMenu()->tiles()[0], {a, gone, broken, b, c});
  ASSERT_TRUE(RunUntil([&] {
    return informationDialog() != nullptr && state.runningTasks() == 0 &&
           state.loadedVideos().size() == 4 && state.active() == screenKind::Convert;
  }));
  QDialog* box = informationDialog();
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Batch Add"));
  EXPECT_EQ(testing::DialogText(box),
            QStringLiteral("Added 4 video(s) to the queue!\n\n1 file(s) failed to "
                           "analyze:\nbroken.mp4"));
  grabAs(box, "02-batch-add-dialog");
  closeDialogs();
  grabAs(window(), "03-convert-batch");
  EXPECT_EQ(state.statsBar()->text(), QStringLiteral("⏸ 4 queued"));
  EXPECT_EQ(state.queueBtn()->text(), QStringLiteral("View Queue 0/4"));
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});

  // One input goes missing before its turn: its job fails.
  fs::remove(gone);
  state.showQueue();
  Settle();
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});
  grabAs(window(), "04-queue-waiting");
  QPushButton* start = nullptr;
  for (QPushButton* button : window()->findChildren<QPushButton*>()) {
    start = button->text() == QStringLiteral("Start Queue") ? button : start;
  }
  ASSERT_NE(start, nullptr);
  start->click();
  ASSERT_TRUE(RunUntil([&] {
    return gate.holding() && card("Convert b.mkv") != nullptr &&
           card("Convert b.mkv")->status() == queue::JobStatus::Running;
  }));
  EXPECT_EQ(status("Convert a.mp4"), queue::JobStatus::Completed);
  EXPECT_EQ(status("Convert moved away.mp4"), queue::JobStatus::Failed);
  EXPECT_EQ(status("Convert c.mov"), queue::JobStatus::Pending);
  EXPECT_EQ(card("Convert moved away.mp4")->statusLabel()->text().left(24),
            QStringLiteral("Status: Failed | Error: "));
  grabAs(window(), "05-queue-mixed");
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});

  state.showMainMenu();
  Settle();
  state.updateStatsBar();
  const QString running = state.statsBar()->text();
  EXPECT_TRUE(running.startsWith(QStringLiteral("▶ Convert b.mkv • "))) << running.toStdString();
  EXPECT_TRUE(running.endsWith(QStringLiteral("% • 1 pending"))) << running.toStdString();
  EXPECT_TRUE(state.statsBar()->progressBar()->isVisible());
  grabAs(window(), "06-main-menu-running");

  gate.release();
  ASSERT_TRUE(RunUntil([&] {
    const queue::QueueStats stats = state.jobQueue()->Stats();
    return stats.running == 0 && stats.pending == 0;
  }));
  state.showMainMenu();
  Settle();
  EXPECT_EQ(state.statsBar()->text(), QStringLiteral("✓ 3 completed • 1 failed"));
  grabAs(window(), "07-main-menu-finished");
  for (const char* output : {"a-converted.mp4", "b-converted.mp4", "c-converted.mp4"}) {
    EXPECT_TRUE(fs::exists(dir / output)) << output;
  }
}

TEST_F(ScreensTest, TheConvertScreenWithOneVideoAndAFileThatIsNoVideo) {
  appState& state = *shell.state;
  state.showConvertView(nullptr);
  Settle();
  grabAs(window(), "08-convert-empty");
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});

  dropOn(shell.Body(), {broken});
  ASSERT_TRUE(RunUntil([&] { return errorDialog() != nullptr && state.runningTasks() == 0; }));
  EXPECT_EQ(errorDialog()->windowTitle(), QStringLiteral("Failed to Analyze Video"));
  grabAs(errorDialog(), "09-analyze-error-dialog");
  EXPECT_EQ(clippedTexts(errorDialog()), std::vector<std::string>{});
  closeDialogs();

  dropOn(shell.Body(), {c});
  ASSERT_TRUE(RunUntil([&] { return state.source() != nullptr && state.runningTasks() == 0; }));
  grabAs(window(), "10-convert-one-video");
  EXPECT_EQ(clippedTexts(window()), std::vector<std::string>{});
  EXPECT_EQ(buttonTexts(window()),
            (std::vector<std::string>{"< CONVERT", "Add to Queue", "CONVERT NOW", "Cancel",
                                      "Clear Video", "Copy ffmpeg command", "Generate Snippet",
                                      "Reset", "Show Batch Settings", "View Queue", "⌾", "▶/⏸",
                                      "⛶", "⬆", "📋", "🔊"}));
  EXPECT_EQ(testing::ShownFileName(shell.Body()), "c.mov");
}

// A desktop in light mode: the toolkit's widgets (dialogs, standard buttons) turn light, the
// screens stay dark, and every word on them still reads.
class LightDesktopTest : public ScreensTest {
 protected:
  LightDesktopTest() : before_(QApplication::palette()) {
    QPalette light(QColor(0xF0, 0xF0, 0xF0), QColor(0xFA, 0xFA, 0xFA));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    QApplication::setPalette(light);
  }
  ~LightDesktopTest() override { QApplication::setPalette(before_); }

 private:
  QPalette before_;
};

TEST_F(LightDesktopTest, EveryWordOnTheDarkScreensStillReads) {
  appState& state = *shell.state;
  state.loadVideos({a.string(), b.string()});
  ASSERT_TRUE(RunUntil([&] { return state.runningTasks() == 0 && state.source() != nullptr; }));
  grabAs(window(), "11-light-desktop-convert");
  EXPECT_EQ(unreadableTexts(window()), std::vector<std::string>{});

  for (const fs::path& input : {a, b}) {
    queue::Job job;
    job.Type = "convert";
    job.Title = "Convert " + input.filename().string();
    job.Description = "Output: " + input.filename().string();
    state.jobQueue()->Add(job);
  }
  state.showQueue();
  Settle();
  grabAs(window(), "12-light-desktop-queue");
  EXPECT_EQ(unreadableTexts(window()), std::vector<std::string>{});

  state.showMainMenu();
  Settle();
  grabAs(window(), "13-light-desktop-main-menu");
  EXPECT_EQ(unreadableTexts(window()), std::vector<std::string>{});

  // The toolkit's own widgets follow the desktop.
  state.showError(QStringLiteral("Failed to Analyze Video"), Error{"failed to analyze x.mp4"});
  Settle();
  ASSERT_NE(errorDialog(), nullptr);
  EXPECT_EQ(errorDialog()->palette().color(QPalette::Window), QColor(0xFA, 0xFA, 0xFA));
  grabAs(errorDialog(), "14-light-desktop-error-dialog");
}

}  // namespace
}  // namespace reelcraft
