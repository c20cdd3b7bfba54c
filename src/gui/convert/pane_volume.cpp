/*
 * Keeps the volume, the mute flag and the volume to return to in step, whether the slider or the
 * mute button changes them.
 */
#include "gui/convert/pane_volume.h"

#include "gui/shell/app_state.h"

namespace reelcraft {

void setVolumeFromSlider(appState& state, double volume) {
  state.playerVolume = volume;
  if (volume > 0) {
    state.lastVolume = volume;
    state.playerMuted = false;
  } else {
    // The remembered volume is left alone: dragging from 60 to 0 and then unmuting gives 60 again.
    state.playerMuted = true;
  }
}

double toggleMute(appState& state) {
  if (state.playerMuted) {
    // The remembered volume is 0 after muting at volume 0; the fallback then keeps unmuting from
    // staying silent.
    state.playerVolume = state.lastVolume > 0 ? state.lastVolume : kUnmuteFallbackVolume;
    state.playerMuted = false;
  } else {
    state.lastVolume = state.playerVolume;
    state.playerVolume = 0;
    state.playerMuted = true;
  }
  return state.playerVolume;
}

namespace {

bool silent(const appState& state) {
  return state.playerMuted || state.playerVolume <= 0;
}

}  // namespace

QString volumeSymbol(const appState& state) {
  return silent(state) ? QStringLiteral("🔇") : QStringLiteral("🔊");
}

QString volumeButtonName(const appState& state) {
  return silent(state) ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

}  // namespace reelcraft
