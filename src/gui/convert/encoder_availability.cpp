#include "gui/convert/encoder_availability.h"

#include <utility>

#include "gui/convert/convert_screen_state.h"

namespace reelcraft {

void encoderAvailability::setKnown(machineEncoders found) {
  known_ = std::move(found);
  Q_EMIT changed();
}

bool encoderAvailability::usable(encoderSetting setting, std::string_view value) const {
  return !known_ || known_->usable(setting, value);
}

void startEncoderCheck(convertScreenState& screen) {
  appState& app = screen.app();
  app.startTask([&app, &screen](const std::stop_token& stop) {
    std::optional<machineEncoders> found = checkMachineEncoders(stop);
    if (!found) {
      return;
    }
    // The step runs only while the application state lives (post drops it after shutdown),
    // and the screen state outlives that.
    app.post([&screen, found = std::move(*found)]() mutable {
      screen.encoders().setKnown(std::move(found));
    });
  });
}

}  // namespace reelcraft
