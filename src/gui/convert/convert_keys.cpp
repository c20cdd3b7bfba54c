/*
 * Looks up the controls of a finished screen by object name and binds keys to them, so it has to
 * run after they are built and named. Buttons go through the shared shortcut helper, while the
 * position slider gets one action per arrow key because a seek needs a direction. The Tab chain
 * and the first focus come last.
 */
#include "gui/convert/convert_keys.h"

#include <utility>

#include <QAbstractButton>
#include <QKeySequence>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include "gui/convert/video_pane.h"
#include "gui/ui/control_names.h"
#include "gui/ui/keyboard.h"

namespace reelcraft {
namespace {

// Gives null when the screen has no such button, as with "prevVideoButton" when fewer than two
// videos are loaded.
QAbstractButton* button(QWidget* screen, const char* name) {
  return screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

void seekKeys(QWidget* screen) {
  auto* slider = screen->findChild<QSlider*>(QStringLiteral("positionSlider"));
  if (slider == nullptr) {
    return;
  }
  // Moving the slider seeks, as a drag does.
  for (const auto& step : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}}) {
    // Copied out of the loop because the action runs long after `step` is gone.
    const int sign = step.second;
    ui::AddKeyAction(slider, QKeySequence(step.first), [target = QPointer<QSlider>(slider), sign] {
      if (target && target->isEnabled()) {
        // The slider clamps the value to its range, so a press less than 5 s from either end lands
        // on that end.
        target->setValue(target->value() + sign * kSeekStepSeconds * kPositionStepsPerSecond);
      }
    });
  }
  // Both keys in one sequence are for showing; the actions above are bound to each key separately.
  ui::ShowShortcut(slider, QKeySequence(Qt::Key_Left, Qt::Key_Right));
}

}  // namespace

void installConvertKeys(const convertScreenParts& parts) {
  QWidget* screen = parts.screen;
  if (screen == nullptr) {
    return;
  }
  using Seq = QKeySequence;
  ui::AddShortcut(button(screen, "openFileButton"), {Seq(Qt::CTRL | Qt::Key_O)});
  ui::AddShortcut(button(screen, "addMultipleButton"), {Seq(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
  // Qt tells the main Return key from the keypad's Enter, so both are listed.
  ui::AddShortcut(button(screen, "convertNowButton"),
                  {Seq(Qt::CTRL | Qt::Key_Return), Seq(Qt::CTRL | Qt::Key_Enter)});
  ui::AddShortcut(button(screen, "addToQueueButton"), {Seq(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                                       Seq(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
  ui::AddShortcut(button(screen, "backButton"), {Seq(Qt::ALT | Qt::Key_Left)});
  ui::AddShortcut(button(screen, "prevVideoButton"), {Seq(Qt::Key_PageUp)});
  ui::AddShortcut(button(screen, "nextVideoButton"), {Seq(Qt::Key_PageDown)});
  ui::AddShortcut(button(screen, "playPauseButton"), {Seq(Qt::Key_Space)});
  ui::AddShortcut(button(screen, "volumeButton"), {Seq(Qt::Key_M)});
  ui::AddShortcut(button(screen, "fullScreenButton"), {Seq(Qt::Key_F), Seq(Qt::Key_F11)});
  seekKeys(screen);

  ui::ChainTabOrder({parts.header, parts.videoSide, parts.settings, parts.bottom});
  ui::KeepOwnKeys(screen);
  // A pane that takes no focus would leave the keyboard without a starting point, so the open
  // button stands in.
  QWidget* first = parts.videoPane != nullptr && parts.videoPane->focusPolicy() != Qt::NoFocus
                       ? parts.videoPane
                       : button(screen, "openFileButton");
  ui::FocusWhenShown(screen, first);
}

}  // namespace reelcraft
