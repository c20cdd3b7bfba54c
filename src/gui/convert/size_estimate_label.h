#pragma once

// The convert screen's line under the output hint that tells what the conversion will weigh.
//
// Thread contract: GUI thread only.

class QLabel;

namespace reelcraft {

struct appState;

// A new line for the screen, filled from the current settings.
QLabel* buildSizeEstimateLabel(appState& state);

// Brings the screen's line (if it shows) up to date with the settings and the last snippet.
void updateSizeEstimate(appState& state);

}  // namespace reelcraft
