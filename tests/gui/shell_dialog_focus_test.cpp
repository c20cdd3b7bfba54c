// Dialogs as the keyboard meets them: each takes the focus when it opens, Enter presses its
// default button and Escape closes it; information and error dialogs stack, each with its own
// message, until the user closes it; and
// the copy of the ffmpeg command is confirmed by a notice that goes by itself.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/ui/question_dialog.h"
#include "media_fixtures.h"
#include "shell_test_support.h"
#include "test_support.h"
#include "x11_test_support.h"
#include "x_server.h"

namespace reelcraft {
namespace {

using ::testing::ElementsAre;
using testing::OpenDialogs;
using testing::ShownDialogs;

// The one open dialog of that kind, once the GUI thread has run.
QDialog* onlyDialog(const char* objectName) {
  Settle();
  const std::vector<QDialog*> open = OpenDialogs(objectName);
  return open.size() == 1 ? open.front() : nullptr;
}

// Opens the dialog of that name: the three kinds the keyboard meets. `proceeded` records a
// question answered with its action.
std::function<void(appState&)> dialogOpener(const std::string& objectName, bool& proceeded) {
  if (objectName == "informationDialog") {
    return [](appState& s) {
      s.showInformation(QStringLiteral("Queue"), QStringLiteral("Job added to queue!"));
    };
  }
  if (objectName == "errorDialog") {
    return [](appState& s) {
      s.showError(QStringLiteral("Error"), Error{"convert failed: exit status 1"});
    };
  }
  return [&proceeded](appState& s) {
    showQuestionDialog(s.window(), QStringLiteral("closeQuestion"),
                       {QStringLiteral("Quit"), QStringLiteral("Quit and stop it?"),
                        QStringLiteral("Quit"), QStringLiteral("Keep Running")},
                       [&proceeded] { proceeded = true; });
  };
}

class DialogFocusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }
  Shell shell;
};

TEST_F(DialogFocusTest, EachDialogTakesTheFocusAndAnswersEnterAndEscape) {
  struct Case {
    const char* objectName;
    const char* defaultButton;
  };
  bool proceeded = false;
  const std::vector<Case> cases = {
      {"informationDialog", "OK"}, {"errorDialog", "Close"}, {"closeQuestion", "Keep Running"}};
  for (const Case& c : cases) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      SCOPED_TRACE(std::string(c.objectName) + " key " + std::to_string(key));
      // The window is the active one when the dialog opens, as after a click into it.
      shell.window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
      dialogOpener(c.objectName, proceeded)(*shell.state);
      QDialog* dialog = onlyDialog(c.objectName);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      EXPECT_EQ(QApplication::activeWindow(), dialog);
      auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
      ASSERT_NE(focused, nullptr);
      EXPECT_EQ(focused->text().toStdString(), c.defaultButton);
      EXPECT_TRUE(focused->isDefault());

      QTest::keyClick(QApplication::focusWidget(), key);
      Settle();
      EXPECT_TRUE(OpenDialogs(c.objectName).empty());
    }
  }
  EXPECT_FALSE(proceeded);
}

TEST_F(DialogFocusTest, InformationsAndErrorsStackUntilEachIsClosed) {
  // Each in a step of its own, as after separate presses, and two in one step.
  shell.state->showInformation(QStringLiteral("Queue"), QStringLiteral("Job added to queue!"));
  Settle();
  shell.state->showError(QStringLiteral("Error"), Error{"first failure"});
  shell.state->showInformation(QStringLiteral("Copied"),
                               QStringLiteral("Metadata copied to clipboard"));
  Settle();
  shell.state->showError(QStringLiteral("Error"), Error{"second failure"});
  shell.state->showInformation(QStringLiteral("Queue Active"), QStringLiteral("first"));
  shell.state->showInformation(QStringLiteral("Convert"), QStringLiteral("Saved /tmp/out.mp4"));
  Settle();
  std::vector<std::string> shown = ShownDialogs();
  std::sort(shown.begin(), shown.end());
  EXPECT_THAT(shown,
              ElementsAre("Convert|Saved /tmp/out.mp4", "Copied|Metadata copied to clipboard",
                          "Error|first failure", "Error|second failure", "Queue Active|first",
                          "Queue|Job added to queue!"));

  // The newest is on top with the keyboard, set off from the one under it; closing it leaves
  // the others, and the newest of those takes the keyboard.
  std::vector<QDialog*> informations = OpenDialogs("informationDialog");
  ASSERT_EQ(informations.size(), 4U);
  auto* newest = qobject_cast<QDialog*>(QApplication::activeWindow());
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(testing::DialogSummary(newest), QStringLiteral("Convert|Saved /tmp/out.mp4"));
  for (const QDialog* other : informations) {
    if (other != newest) {
      EXPECT_NE(other->pos(), newest->pos()) << testing::DialogSummary(other).toStdString();
    }
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(OpenDialogs("informationDialog").size(), 3U);
  EXPECT_EQ(OpenDialogs("errorDialog").size(), 2U);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }));
  auto* next = qobject_cast<QDialog*>(QApplication::activeWindow());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(testing::DialogSummary(next), QStringLiteral("Queue Active|first"));
}

// On a real X server without a window manager, where nothing else hands a new window the
// keyboard: this program runs again there (the disabled test below), and a key typed through
// the server must reach each dialog as it opens.
TEST(DialogFocusOnX11Test, KeysTypedOnARealServerReachTheNewDialog) {
  std::string skipped;
  if (!testing::RunDisabledTestOnX11("DialogFocusOnX11Test.DISABLED_OnTheServer", skipped)) {
    GTEST_SKIP() << skipped;
  }
}

// Types a key on the X server, as a user would (xdotool through XTEST).
bool typeKey(const char* key) {
  return testing::RunProgram({"xdotool", "key", key}).exitCode == 0;
}

TEST(DialogFocusOnX11Test, DISABLED_OnTheServer) {
  ui::MonoTheme::Install();
  Shell shell;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window.get()));
  struct Case {
    const char* objectName;
    const char* key;
  };
  bool proceeded = false;
  const std::vector<Case> cases = {
      {"informationDialog", "Return"}, {"errorDialog", "Escape"}, {"closeQuestion", "Return"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectName);
    // The window has the keyboard, as after a click into it.
    shell.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
    dialogOpener(c.objectName, proceeded)(*shell.state);
    QDialog* dialog = onlyDialog(c.objectName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Under a slow (sanitizer) build the server may still be handing the focus over when the
    // key comes: it is typed again, up to three times, as a user would press it again.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
      ASSERT_TRUE(typeKey(c.key));
      closed = QTest::qWaitFor([&] { return OpenDialogs(c.objectName).empty(); }, 2000);
    }
    EXPECT_TRUE(closed);
    // Whatever happened, nothing of this case is left for the next one.
    for (QDialog* left : OpenDialogs(c.objectName)) {
      left->close();
    }
    Settle();
  }
  EXPECT_FALSE(proceeded);
}

TEST(CopyCommandNoticeTest, TheCopyIsConfirmedByANoticeThatGoesByItself) {
  ui::MonoTheme::Install();
  TempDir dir;
  Shell shell;
  shell.state->loadVideo(MakeMediaFixture(dir.path(), "clip.mp4", testing::ShortClip()).string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  auto* copy = shell.Body()->findChild<QPushButton*>(QStringLiteral("copyCommandButton"));
  ASSERT_NE(copy, nullptr);
  QApplication::clipboard()->clear();
  copy->click();
  Settle();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("ffmpeg ")));
  EXPECT_TRUE(OpenDialogs("informationDialog").empty());
  auto* notice = shell.window->findChild<QLabel*>(QStringLiteral("notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QStringLiteral("ffmpeg command copied to clipboard"));
  // It lies inside the window, near the button it confirms.
  const QRect inWindow(notice->mapTo(shell.window.get(), QPoint(0, 0)), notice->size());
  EXPECT_TRUE(shell.window->rect().contains(inWindow));
  // A second copy while it shows makes no second notice.
  copy->click();
  Settle();
  EXPECT_EQ(shell.window->findChildren<QLabel*>(QStringLiteral("notice")).size(), 1);
  EXPECT_TRUE(RunUntil(
      [&] { return shell.window->findChild<QLabel*>(QStringLiteral("notice")) == nullptr; }));
}

}  // namespace
}  // namespace reelcraft
