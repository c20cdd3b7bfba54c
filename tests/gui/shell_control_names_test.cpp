// Every control a user can reach by keyboard has a name a screen reader can say: each screen
// is walked as the window shows it (main menu, empty and loaded convert screen, queue screen
// with jobs in every status), and each focusable widget must have, through Qt's accessibility
// interface, a name with a word in it: a symbol alone ("▶/⏸", "↑") is no name.

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QKeySequence>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/queue/job.h"
#include "core/queue/queue.h"
#include "gui/ui/control_names.h"
#include "gui/ui/palette.h"
#include "gui/ui/queue_view.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

using ::testing::IsEmpty;

bool hasWord(const QString& text) {
  for (const QChar c : text) {
    if (c.isLetter()) {
      return true;
    }
  }
  return false;
}

// What assistive technology announces for the widget: its accessible name, or, for a control
// that takes its name from a label beside it, that label's name. A drop-down's own name on
// Linux is its current choice, so only its accessible name or its label counts.
QString spokenName(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (iface == nullptr) {
    return {};
  }
  QString name = qobject_cast<QComboBox*>(widget) != nullptr ? widget->accessibleName()
                                                             : iface->text(QAccessible::Name);
  if (!hasWord(name)) {
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
      if (other != nullptr && hasWord(other->text(QAccessible::Name))) {
        name = other->text(QAccessible::Name);
      }
    }
  }
  return name;
}

std::string describe(const QWidget* widget) {
  std::string text = widget->metaObject()->className();
  text += " '" + widget->objectName().toStdString() + "'";
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    text += " \"" + button->text().toStdString() + "\"";
  }
  return text;
}

// The focusable widgets under `root` (shown or not: a hidden tab page or box shows later)
// without a spoken name.
std::vector<std::string> unnamedControls(QWidget* root) {
  std::vector<std::string> unnamed;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) == 0) {
      continue;
    }
    if (!hasWord(spokenName(w))) {
      unnamed.push_back(describe(w));
    }
  }
  return unnamed;
}

class ControlNamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  TempDir dir;
  Shell shell;
};

TEST_F(ControlNamesTest, EveryFocusableControlOfEveryScreenHasAName) {
  shell.state->showMainMenu();
  Settle();
  ASSERT_NE(shell.Body()->findChild<QWidget*>(QStringLiteral("mainMenu")), nullptr);
  EXPECT_THAT(unnamedControls(shell.window.get()), IsEmpty()) << "main menu";

  shell.state->showConvertView(nullptr);
  Settle();
  EXPECT_THAT(unnamedControls(shell.window.get()), IsEmpty()) << "empty convert screen";

  // Two videos, so the header's navigation shows too.
  std::vector<std::string> paths;
  for (const char* name : {"one.mp4", "two.mp4"}) {
    paths.push_back(MakeMediaFixture(dir.path(), name, testing::ShortClip()).string());
  }
  shell.state->loadVideos(paths);
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->runningTasks() == 0 && shell.state->loadedVideos().size() == 2 &&
           shell.state->active() == screenKind::Convert;
  }));
  // The aspect handling choice shows only when the target differs from the source.
  auto* tabs = shell.Body()->findChild<QTabWidget*>(QStringLiteral("convertTabs"));
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(1);
  auto* aspect = shell.Body()->findChild<QComboBox*>(QStringLiteral("targetAspect"));
  ASSERT_NE(aspect, nullptr);
  aspect->setCurrentIndex(aspect->findText(QStringLiteral("1:1")));
  Settle();
  EXPECT_THAT(unnamedControls(shell.window.get()), IsEmpty()) << "loaded convert screen";

  for (const char* title : {"first", "second", "third"}) {
    shell.state->jobQueue()->Add(testing::PlainJob(title));
  }
  shell.state->showQueue();
  Settle();
  ASSERT_NE(shell.Body()->findChild<QWidget*>(QStringLiteral("queueView")), nullptr);
  EXPECT_THAT(unnamedControls(shell.window.get()), IsEmpty()) << "queue screen";
}

// The symbol buttons of the loaded convert screen say what a press does, in their name and
// their tooltip; the play and volume buttons follow their state.
TEST_F(ControlNamesTest, SymbolButtonsSayWhatTheyDoAndFollowTheirState) {
  shell.state->loadVideo(MakeMediaFixture(dir.path(), "clip.mp4", testing::ShortClip()).string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  struct Case {
    const char* objectName;
    const char* name;
  };
  for (const Case c : {Case{"playPauseButton", "Play"}, Case{"fullScreenButton", "Full screen"},
                       Case{"coverCaptureButton", "Use this frame as cover art"},
                       Case{"coverImportButton", "Import cover art"}, Case{"volumeButton", "Mute"},
                       Case{"copyMetadataButton", "Copy metadata"}, Case{"volumeSlider", "Volume"},
                       Case{"positionSlider", "Position"}}) {
    SCOPED_TRACE(c.objectName);
    auto* control = shell.Body()->findChild<QWidget*>(QString::fromLatin1(c.objectName));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(spokenName(control).toStdString(), c.name);
    EXPECT_TRUE(hasWord(control->toolTip()));
  }
  auto* play = shell.Body()->findChild<QPushButton*>(QStringLiteral("playPauseButton"));
  auto* volume = shell.Body()->findChild<QPushButton*>(QStringLiteral("volumeButton"));
  const QString playTip = play->toolTip();
  play->click();
  EXPECT_EQ(spokenName(play), QStringLiteral("Pause"));
  play->click();
  EXPECT_EQ(spokenName(play), QStringLiteral("Play"));
  EXPECT_EQ(play->toolTip(), playTip);
  volume->click();
  EXPECT_EQ(volume->text(), QStringLiteral("🔇"));
  EXPECT_EQ(spokenName(volume), QStringLiteral("Unmute"));
  volume->click();
  EXPECT_EQ(spokenName(volume), QStringLiteral("Mute"));

  // The screen's shortcut joined the tooltip after the tip; taken away and shown again, it
  // leaves the tip and the name as they were.
  const QString tip = play->accessibleDescription();
  EXPECT_EQ(playTip, tip + QStringLiteral(" (Space)"));
  ui::ShowShortcut(play, QKeySequence());
  EXPECT_EQ(play->toolTip(), tip);
  ui::ShowShortcut(play, QKeySequence(Qt::Key_Space));
  EXPECT_EQ(play->toolTip(), playTip);
  EXPECT_EQ(spokenName(play), QStringLiteral("Play"));
  // So does one shown on a control that only had a plain tooltip.
  QPushButton plain(QStringLiteral("Open"));
  plain.setToolTip(QStringLiteral("Open a file"));
  ui::ShowShortcut(&plain, QKeySequence(QKeySequence::Open));
  EXPECT_EQ(plain.toolTip(), QStringLiteral("Open a file (Ctrl+O)"));
}

// Every status brings its own buttons onto a card.
TEST_F(ControlNamesTest, TheCardsOfEveryStatusNameTheirButtons) {
  std::vector<queue::Job> jobs;
  for (const queue::JobStatus status :
       {queue::JobStatus::Pending, queue::JobStatus::Running, queue::JobStatus::Paused,
        queue::JobStatus::Completed, queue::JobStatus::Failed, queue::JobStatus::Cancelled}) {
    queue::Job job = testing::PlainJob("job");
    job.ID = std::string(queue::StatusText(status));
    job.Status = status;
    jobs.push_back(job);
  }
  ui::QueueView view(ui::JobRefs(jobs), {}, ui::textColor, ui::gridColor);
  view.resize(1200, 1200);
  view.show();
  Settle();
  EXPECT_THAT(unnamedControls(&view), IsEmpty());
  std::vector<std::string> names;
  for (QPushButton* button : view.findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("↑") || button->text() == QStringLiteral("↓")) {
      names.push_back(spokenName(button).toStdString());
    }
  }
  EXPECT_THAT(names, ::testing::Contains("Move up"));
  EXPECT_THAT(names, ::testing::Contains("Move down"));
}

}  // namespace
}  // namespace reelcraft
