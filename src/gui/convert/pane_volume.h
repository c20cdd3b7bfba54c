#pragma once

// The volume rules of the video pane, on the application state's fields: the volume, whether
// it is muted, and the volume before muting that unmuting brings back.
//
// Thread contract: GUI thread only, like the state.

#include <QString>

namespace reelcraft {

struct appState;

// The volume unmuting gives when no earlier volume above 0 is remembered.
inline constexpr double kUnmuteFallbackVolume = 50;

// The volume slider moved to `volume` (0 to 100): it becomes the volume; above 0 it is also
// remembered and unmutes, at 0 it mutes.
void setVolumeFromSlider(appState& state, double volume);

// The volume button: unmutes to the remembered volume (kUnmuteFallbackVolume when that is 0 or
// less), or remembers the volume and mutes. Returns the new volume.
double toggleMute(appState& state);

// "🔇" while muted or at volume 0 or less, else "🔊".
QString volumeSymbol(const appState& state);
// What pressing the volume button does, as its name: "Unmute" when volumeSymbol shows "🔇",
// else "Mute".
QString volumeButtonName(const appState& state);

}  // namespace reelcraft
