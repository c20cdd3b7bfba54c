#include "gui/shell/encoder_availability.h"

#include <utility>

#include "gui/shell/app_state.h"

namespace reelcraft {

void encoderAvailability::setKnown(machineEncoders found) {
  known_ = std::move(found);
  Q_EMIT changed();
}

bool encoderAvailability::usable(encoderSetting setting, std::string_view value) const {
  return !known_ || known_->usable(setting, value);
}

void startEncoderCheck(appState& state) {
  state.startTask([&state](const std::stop_token& stop) {
    std::optional<machineEncoders> found = checkMachineEncoders(stop);
    if (!found) {
      return;
    }
    // The step runs only while the state lives (post drops it after shutdown).
    state.post([&state, found = std::move(*found)]() mutable {
      state.encoders.setKnown(std::move(found));
    });
  });
}

}  // namespace reelcraft
