// The error and information dialogs with messages of any length: they stay on the screen
// with their buttons in reach, and keep the whole message.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/ui/error_dialog.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

using testing::DialogText;

// `count` distinct file names of `length` characters, without a space to wrap at.
std::string joinedNames(int count, int length) {
  std::string joined;
  for (int i = 0; i < count; ++i) {
    std::string name = fmt::format("clip-{:05d}-", i);
    // The prefix takes 11 characters while `i` has at most five digits and the extension 4, so a
    // length of 210 gets 195 filler characters. A length under 15 would wrap the unsigned
    // subtraction to a huge count, so callers must stay at 15 or above.
    name += std::string(static_cast<size_t>(length) - name.size() - 4, 'x');
    name += ".mp4";
    joined += (i > 0 ? ", " : "") + name;
  }
  return joined;
}

// Searches children at every depth and returns the first whose label matches exactly, or null,
// which callers must check before use.
QPushButton* button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) {
      return b;
    }
  }
  return nullptr;
}

// One row of the parameter table. The name also becomes part of the test's name and of the
// screenshot's file name, so it has to be unique and made of plain letters and digits.
struct LongCase {
  const char* name;
  int files;
  int nameLength;
  bool error;  // the "Batch Add Failed" error dialog, else the "Batch Add" information
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LongCase& c, std::ostream* os) {
  *os << c.name;
}

class LongMessageDialogTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongMessageDialogTest, StaysOnTheScreenWithItsButtonsAndTheWholeText) {
  const LongCase& c = GetParam();
  Shell shell;
  const std::string names = joinedNames(c.files, c.nameLength);
  QDialog* dialog = nullptr;
  QString text;
  std::vector<QString> buttons;
  if (c.error) {
    text = QString::fromStdString(fmt::format("Failed to analyze {} file(s):\n{}", c.files, names));
    dialog = showErrorWithCopy(shell.window.get(), QStringLiteral("Batch Add Failed"),
                               Error{text.toStdString()});
    buttons = {QStringLiteral("Copy Error"), QStringLiteral("Close")};
  } else {
    // The same string is compared with the dialog's content further down, so it is built once here
    // and passed on unchanged.
    text = QString::fromStdString(fmt::format(
        "Added 1 video(s) to the queue!\n\n{} file(s) failed to analyze:\n{}", c.files, names));
    shell.state->showInformation(QStringLiteral("Batch Add"), text);
    // No pointer is taken from the call above, so the dialog is looked up by name; the size check
    // must come before `front()`, which is undefined on an empty vector.
    const auto open = testing::OpenDialogs("informationDialog");
    ASSERT_EQ(open.size(), 1U);
    dialog = open.front();
    buttons = {QStringLiteral("OK")};
  }
  Settle();
  ASSERT_TRUE(dialog->isVisible());
  // For a look at it: test-output/screens/dialog-<case>.png.
  const std::filesystem::path shots = std::filesystem::current_path() / "test-output" / "screens";
  std::filesystem::create_directories(shots);
  // The result of the save is not checked, so a picture that cannot be written does not fail the
  // test.
  dialog->grab().save(
      QString::fromStdString((shots / (std::string("dialog-") + c.name + ".png")).string()));

  const QRect screen = shell.window->screen()->availableGeometry();
  // The frame geometry includes the title bar and borders, so a dialog whose content fits but
  // whose frame sticks out still fails.
  EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
      << "dialog at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
      << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height()
      << " on a screen at " << screen.x() << "," << screen.y() << " " << screen.width() << "x"
      << screen.height();
  for (const QString& label : buttons) {
    SCOPED_TRACE(label.toStdString());
    QPushButton* b = button(dialog, label);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    // A button's own position is relative to its parent, which may be a nested widget, so it is
    // mapped to the dialog before the comparison.
    const QRect inDialog(b->mapTo(dialog, QPoint(0, 0)), b->size());
    EXPECT_TRUE(dialog->rect().contains(inDialog));
    // Guards against a button that is inside the dialog but squeezed too narrow for its label.
    EXPECT_GE(b->width(), b->minimumSizeHint().width());
  }
  // The list scrolls inside the dialog.
  auto* area = dialog->findChild<QAbstractScrollArea*>();
  ASSERT_NE(area, nullptr);
  // A maximum above zero means the content is taller than the viewport.
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(dialog->rect().contains(QRect(area->mapTo(dialog, QPoint(0, 0)), area->size())));
  // A plain comparison keeps a failure message to the two lengths; 5000 names of 210 characters
  // would otherwise print over a million characters.
  EXPECT_TRUE(DialogText(dialog) == text)
      << "shown: " << DialogText(dialog).size() << " of " << text.size() << " characters";
  if (c.error) {
    // Emptied first, so that a match afterwards can only come from the click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(button(dialog, QStringLiteral("Copy Error")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  }
  dialog->close();
  Settle();
}

INSTANTIATE_TEST_SUITE_P(Lists, LongMessageDialogTest,
                         ::testing::Values(LongCase{"Error400LongNames", 400, 210, true},
                                           LongCase{"Information400LongNames", 400, 210, false},
                                           LongCase{"Error5000Names", 5000, 210, true},
                                           LongCase{"Information5000Names", 5000, 210, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window manager's close request reaches the window whatever dialog is up, and the
// shutdown runs.
TEST(DialogCloseTest, TheWindowClosesWhateverDialogIsUp) {
  // The name is the key by which the opened dialog is found, so it must match what `open` brings
  // up.
  struct Case {
    const char* name;
    std::function<void(appState&)> open;
  };
  const std::vector<Case> cases = {
      {"informationDialog",
       [](appState& state) {
         state.showInformation(QStringLiteral("Batch Add"),
                               QStringLiteral("Added 2 video(s) to the queue!"));
       }},
      {"errorDialog",
       [](appState& state) {
         state.showError(QStringLiteral("Failed to Analyze Video"),
                         Error{"failed to analyze a.mp4: exit status 1"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the shell, so it is destroyed after it and exists for the shell's whole
    // lifetime. Both are new for each case, as the shutdown ends the previous shell.
    testing::ShellLog log;
    Shell shell;
    shell.window->setCloseHandler([&shell] { shell.state->shutdown(); });
    c.open(*shell.state);
    Settle();
    const auto open = testing::OpenDialogs(c.name);
    ASSERT_EQ(open.size(), 1U);
    // Closing the window may delete the dialog; this pointer then becomes null where a raw one
    // would dangle.
    const QPointer<QDialog> dialog = open.front();

    // Synchronous delivery handles the close event before the call returns, instead of leaving it
    // in the queue.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        shell.window->windowHandle());
    Settle();
    EXPECT_FALSE(shell.window->isVisible());
    EXPECT_TRUE(log.Has("[UI] shutting down"));
    // Deleted or merely hidden both count as gone; the null test has to come first.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
  }
}

}  // namespace
}  // namespace reelcraft
