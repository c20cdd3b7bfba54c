#pragma once

// The convert screen's line under the output hint that tells what the conversion will weigh.
//
// Thread contract: GUI thread only.

class QLabel;

namespace reelcraft {

class convertScreenState;

// A new line for the screen, filled from the current settings.
QLabel* buildSizeEstimateLabel(convertScreenState& state);

// Brings the screen's line (if it shows) up to date with the settings and the last snippet.
void updateSizeEstimate(convertScreenState& state);

}  // namespace reelcraft
