/*
 * Builds the shell state, playback and the convert screen's state in that order, since each later
 * one is given the earlier ones, and lends the shell callbacks into the other two that capture
 * `this`.
 */
#include "gui/app/application.h"

#include <utility>

#include "gui/convert/convert_view.h"
#include "gui/ui/focus_ring.h"

namespace reelcraft {

application::application(MainWindow* window, queue::JobExecutor executor)
    : state_(window, std::move(executor)),
      playback_([this](std::function<void()> step) { state_.post(std::move(step)); }),
      convertScreen_(state_, playback_) {
  ui::FocusRing::Install();
  state_.setParts({
      .buildConvertScreen = [this] { return buildConvertView(convertScreen_); },
      .stopPlaySession = [this] { playback_.stopSession(); },
      .stopPlayer = [this] { playback_.stopAll(); },
      .closePlayer = [this] { playback_.close(); },
      .settings = [this] { return convertScreen_.convert(); },
      .applySourceSettings =
          [this](const videoSource& src) {
            // Another video on show: whatever the outside player plays (a snippet) ends.
            playback_.stopOutside();
            convertScreen_.applySourceSettings(src);
          },
      .forgetSourceSettings =
          [this](bool targetAspectToo) { convertScreen_.forgetSourceSettings(targetAspectToo); },
      .snippetsRunning = [this] { return convertScreen_.snippetsRunning() > 0; },
  });
}

// The callbacks stay in place during shutdown and are dropped after it: members die in reverse
// order, so state_ outlives the playback_ and convertScreen_ they reach into.
application::~application() {
  state_.shutdown();
  state_.setParts({});
}

}  // namespace reelcraft
