// The window driven from the keyboard alone: the main menu's tiles, the focus drawn on every
// control, the Tab order of the convert screen, the shortcuts that press the buttons, the
// player's keys, and Escape on the dialogs.

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/shell/main_menu.h"
#include "gui/shell/module_tile.h"
#include "gui/ui/error_dialog.h"
#include "gui/ui/focus_ring.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
  }

  // The convert screen with `count` short videos loaded.
  void loadVideos(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      MediaFixture recipe;
      recipe.duration = 12;
      recipe.width = 160;
      recipe.height = 120;
      paths.push_back(
          MakeMediaFixture(dir.path(), "clip" + std::to_string(i) + ".mp4", recipe).string());
    }
    shell.state->loadVideos(paths);
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->loadedVideos().size() == static_cast<size_t>(count) &&
             shell.state->runningTasks() == 0 && shell.state->active() == screenKind::Convert;
    }));
    // Keys go to the active window's focus: on a loaded machine the window's activation may
    // still be on its way, and until it comes no widget has the focus.
    ASSERT_TRUE(RunUntil([] { return QApplication::activeWindow() != nullptr; }));
  }

  template <typename T = QWidget>
  T* named(const char* name) const {
    return shell.Body()->findChild<T*>(QString::fromLatin1(name));
  }

  static QWidget* focused() { return QApplication::focusWidget(); }

  // Presses the keys where the focus is, as the keyboard would.
  static void press(const QKeySequence& keys) {
    QWidget* target = focused() != nullptr ? focused() : QApplication::activeWindow();
    QTest::keySequence(target, keys);
    Settle();
  }

  TempDir dir;
  Shell shell;
};

TEST_F(KeyboardTest, MainMenuTilesTakeTheFocusAndOpenOnEnterOrSpace) {
  shell.state->showMainMenu();
  Settle();
  ui::MainMenu* menu = shell.state->mainMenu();
  ASSERT_NE(menu, nullptr);
  QWidget* queueTile = menu->queueTile();
  QWidget* convertTile = menu->tiles().front();
  // The queue tile and the one live module; the dimmed ones are passed by.
  EXPECT_EQ(menu->focusOrder(), (std::vector<QWidget*>{queueTile, convertTile}));
  for (size_t i = 1; i < menu->tiles().size(); ++i) {
    EXPECT_EQ(menu->tiles()[i]->focusPolicy(), Qt::NoFocus) << i;
  }
  ASSERT_TRUE(RunUntil([&] { return focused() == convertTile; }));
  ASSERT_NE(ui::FocusRing::Instance(), nullptr);
  EXPECT_EQ(ui::FocusRing::Instance()->target(), convertTile);

  press(QKeySequence(Qt::Key_Left));
  EXPECT_EQ(focused(), queueTile);
  EXPECT_EQ(ui::FocusRing::Instance()->target(), queueTile);
  press(QKeySequence(Qt::Key_Down));
  EXPECT_EQ(focused(), convertTile);
  press(QKeySequence(Qt::Key_Up));
  EXPECT_EQ(focused(), queueTile);
  press(QKeySequence(Qt::Key_Tab));
  EXPECT_EQ(focused(), convertTile);

  press(QKeySequence(Qt::Key_Return));
  EXPECT_EQ(shell.state->active(), screenKind::Convert);

  shell.state->showMainMenu();
  Settle();
  ASSERT_TRUE(RunUntil([&] { return focused() == shell.state->mainMenu()->tiles().front(); }));
  press(QKeySequence(Qt::Key_Left));
  press(QKeySequence(Qt::Key_Space));
  EXPECT_EQ(shell.state->active(), screenKind::Queue);
}

// A click moves the focus without drawing it; the keyboard draws it on the player's controls
// as on every other control.
TEST_F(KeyboardTest, FocusIsDrawnWhenTheKeyboardMovesIt) {
  loadVideos(1);
  auto* play = named<QPushButton>("playPauseButton");
  ASSERT_NE(play, nullptr);
  ui::FocusRing* ring = ui::FocusRing::Instance();
  ASSERT_TRUE(RunUntil([&] { return focused() == named("videoPane"); }));
  EXPECT_EQ(ring->target(), named("videoPane"));

  play->setFocus(Qt::MouseFocusReason);
  Settle();
  EXPECT_EQ(ring->target(), nullptr);

  press(QKeySequence(Qt::Key_Tab));
  QWidget* next = focused();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, named("fullScreenButton"));
  EXPECT_EQ(ring->target(), next);
  ASSERT_NE(ring->outline(), nullptr);
  EXPECT_TRUE(ring->outline()->isVisible());
  const QRect around(next->mapTo(shell.window.get(), QPoint(0, 0)), next->size());
  EXPECT_TRUE(ring->outline()->geometry().contains(around)) << "the ring surrounds the control";
}

// Tab goes through the header, the video side from the top, the settings, then the bottom bar.
TEST_F(KeyboardTest, TabFollowsTheReadingOrderOfTheConvertScreen) {
  loadVideos(2);
  const std::vector<QString> expected = {QStringLiteral("backButton"),
                                         QStringLiteral("prevVideoButton"),
                                         QStringLiteral("nextVideoButton"),
                                         QStringLiteral("viewQueueButton"),
                                         QStringLiteral("videoPane"),
                                         QStringLiteral("playPauseButton"),
                                         QStringLiteral("fullScreenButton"),
                                         QStringLiteral("coverCaptureButton"),
                                         QStringLiteral("coverImportButton"),
                                         QStringLiteral("volumeButton"),
                                         QStringLiteral("volumeSlider"),
                                         QStringLiteral("positionSlider"),
                                         QStringLiteral("generateSnippetButton"),
                                         QStringLiteral("resetButton")};
  QWidget* back = named("backButton");
  back->setFocus(Qt::TabFocusReason);
  std::vector<QString> order;
  for (int i = 0; i < 200 && order.size() < 400; ++i) {
    order.push_back(focused() != nullptr ? focused()->objectName() : QString());
    press(QKeySequence(Qt::Key_Tab));
    if (focused() == back) {
      break;
    }
  }
  // The named controls come in this order, with the metadata card's and the settings'
  // controls between the slider and the snippet button.
  size_t at = 0;
  for (const QString& name : order) {
    if (at < expected.size() && name == expected[at]) {
      ++at;
    }
  }
  EXPECT_EQ(at, expected.size()) << "stopped before "
                                 << expected[std::min(at, expected.size() - 1)].toStdString();
  const auto index = [&](const char* name) {
    return std::find(order.begin(), order.end(), QString::fromLatin1(name)) - order.begin();
  };
  EXPECT_LT(index("positionSlider"), index("clearVideoButton"));
  EXPECT_LT(index("clearVideoButton"), index("generateSnippetButton"));
  EXPECT_LT(index("resetButton"), index("convertNowButton"));
}

// The toolkit's warnings written while a test runs; a handler of its own for as long as it lives.
class qtWarnings {
 public:
  qtWarnings() { previous_ = qInstallMessageHandler(&qtWarnings::keep); }
  ~qtWarnings() { qInstallMessageHandler(previous_); }
  qtWarnings(const qtWarnings&) = delete;
  qtWarnings& operator=(const qtWarnings&) = delete;
  static std::vector<std::string>& written() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void keep(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    if (type == QtWarningMsg) {
      written().push_back(text.toStdString());
    }
  }
  QtMessageHandler previous_ = nullptr;
};

// The Tab order is set while the screen is built, with a drop-down whose list (a window of its
// own) already exists: no control outside the screen's window joins the chain.
TEST_F(KeyboardTest, BuildingTheConvertScreenChainsOnlyItsOwnWindowsControls) {
  qtWarnings::written().clear();
  {
    const qtWarnings warnings;
    loadVideos(2);
    shell.state->nextVideo();
    Settle();
  }
  for (const std::string& line : qtWarnings::written()) {
    EXPECT_EQ(line.find("setTabOrder"), std::string::npos) << line;
  }
}

// Each shortcut clicks its button: once when the button is live, never while it is disabled;
// the tooltip names it.
TEST_F(KeyboardTest, ShortcutsClickTheirButtons) {
  struct shortcutCase {
    const char* button;
    QKeySequence keys;
    const char* shown;
  };
  const std::vector<shortcutCase> cases = {
      {"convertNowButton", QKeySequence(Qt::CTRL | Qt::Key_Return), "(Ctrl+Return)"},
      {"addToQueueButton", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
       "(Ctrl+Shift+Return)"},
      {"backButton", QKeySequence(Qt::ALT | Qt::Key_Left), "(Alt+Left)"},
      {"prevVideoButton", QKeySequence(Qt::Key_PageUp), "(PgUp)"},
      {"nextVideoButton", QKeySequence(Qt::Key_PageDown), "(PgDown)"},
      {"playPauseButton", QKeySequence(Qt::Key_Space), "(Space)"},
      {"volumeButton", QKeySequence(Qt::Key_M), "(M)"},
      {"fullScreenButton", QKeySequence(Qt::Key_F), "(F)"},
      {"fullScreenButton", QKeySequence(Qt::Key_F11), "(F)"},
  };
  loadVideos(2);
  for (const shortcutCase& c : cases) {
    SCOPED_TRACE(c.button + std::string(" ") + c.keys.toString().toStdString());
    auto* button = named<QAbstractButton>(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().endsWith(QString::fromLatin1(c.shown)))
        << button->toolTip().toStdString();
    // Only the press is counted: what the button does is tested with the button.
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    shell.window->setFocus(Qt::OtherFocusReason);
    press(c.keys);
    EXPECT_EQ(clicks.count(), 1);
    button->setEnabled(false);
    press(c.keys);
    EXPECT_EQ(clicks.count(), 1) << "a disabled button's shortcut does nothing";
    button->setEnabled(true);
  }
}

TEST_F(KeyboardTest, OpenShortcutsOnTheEmptyScreenAndNothingWhileDisabled) {
  shell.state->showConvertView(nullptr);
  Settle();
  ASSERT_TRUE(RunUntil([&] { return focused() == named("openFileButton"); }));
  const testing::ShellLog log;
  press(QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_TRUE(log.Has("[UI] convert open file dialog requested"));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("openFileDialog")) {
      w->close();
    }
  }
  Settle();
  shell.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
  press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  EXPECT_TRUE(log.Has("[UI] convert add multiple files dialog requested"));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("addMultipleDialog")) {
      w->close();
    }
  }
  Settle();
  shell.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
  // No video: "CONVERT NOW" and "Add to Queue" are disabled, and so are their shortcuts.
  const size_t before = log.Lines().size();
  press(QKeySequence(Qt::CTRL | Qt::Key_Return));
  press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
  EXPECT_EQ(log.Lines().size(), before);
  EXPECT_TRUE(testing::ShownDialogs().empty());
}

// The player's keys act as its controls do, except in a text field, which types them.
TEST_F(KeyboardTest, PlayerKeysAndTextFields) {
  loadVideos(2);
  ASSERT_TRUE(RunUntil([&] { return focused() == named("videoPane"); }));
  press(QKeySequence(Qt::Key_M));
  EXPECT_TRUE(shell.playback->playerMuted());
  press(QKeySequence(Qt::Key_M));
  EXPECT_FALSE(shell.playback->playerMuted());

  auto* position = named<QSlider>("positionSlider");
  ASSERT_NE(position, nullptr);
  press(QKeySequence(Qt::Key_Right));
  EXPECT_EQ(position->value(), 10) << "5 s in half-second steps";
  press(QKeySequence(Qt::Key_Right));
  press(QKeySequence(Qt::Key_Left));
  EXPECT_EQ(position->value(), 10);

  press(QKeySequence(Qt::Key_Space));
  EXPECT_FALSE(shell.playback->playerPaused());
  press(QKeySequence(Qt::Key_Space));
  EXPECT_TRUE(shell.playback->playerPaused());

  auto* name = named<QLineEdit>("outputName");
  ASSERT_NE(name, nullptr);
  name->setFocus(Qt::OtherFocusReason);
  const QString typed = name->text();
  press(QKeySequence(Qt::Key_Space));
  press(QKeySequence(Qt::Key_M));
  press(QKeySequence(Qt::Key_Right));
  EXPECT_EQ(name->text(), typed + QStringLiteral(" m"));
  EXPECT_TRUE(shell.playback->playerPaused());
  EXPECT_FALSE(shell.playback->playerMuted());

  // Page Down goes to the next video, Alt+Left back to the main menu.
  shell.window->setFocus(Qt::OtherFocusReason);
  press(QKeySequence(Qt::Key_PageDown));
  EXPECT_EQ(shell.state->currentIndex(), 1);
  ASSERT_TRUE(RunUntil([&] { return named("positionSlider") != nullptr; }));
  press(QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(shell.state->active(), screenKind::MainMenu);
}

TEST_F(KeyboardTest, FullScreenByKeyAndEscapeLeaves) {
  loadVideos(1);
  QWidget* pane = named("videoPane");
  ASSERT_TRUE(RunUntil([&] { return focused() == pane; }));
  press(QKeySequence(Qt::Key_F));
  ASSERT_TRUE(RunUntil([&] { return pane->isWindow(); }));
  pane->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pane));
  pane->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(pane, Qt::Key_Escape);
  ASSERT_TRUE(RunUntil([&] { return !pane->isWindow(); }));
}

// Escape closes the dialog shown last, then the one before it: in the dialog that has the
// keyboard, and in the window when the window has it.
TEST_F(KeyboardTest, EscapeClosesTheTopDialog) {
  for (const bool inWindow : {false, true}) {
    SCOPED_TRACE(inWindow ? "the window has the keyboard" : "where the keyboard is");
    // Error dialogs, which stack (a new information dialog replaces the one shown).
    showErrorWithCopy(shell.window.get(), QStringLiteral("First"), Error{"one"});
    showErrorWithCopy(shell.window.get(), QStringLiteral("Second"), Error{"two"});
    Settle();
    auto escape = [&] {
      if (inWindow) {
        QApplication::setActiveWindow(shell.window.get());
        shell.window->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_EQ(QApplication::activeWindow(), shell.window.get());
      }
      press(QKeySequence(Qt::Key_Escape));
    };
    escape();
    EXPECT_EQ(testing::ShownDialogs(), std::vector<std::string>{"First|one"});
    escape();
    EXPECT_TRUE(testing::ShownDialogs().empty());
  }
}

TEST_F(KeyboardTest, AltLeftLeavesTheQueueScreen) {
  shell.state->showQueue();
  Settle();
  auto* back = named<QPushButton>("queueBackButton");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->toolTip().endsWith(QStringLiteral("(Alt+Left)")));
  shell.window->setFocus(Qt::OtherFocusReason);
  press(QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(shell.state->active(), screenKind::MainMenu);
}

}  // namespace
}  // namespace reelcraft
