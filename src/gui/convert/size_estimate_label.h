#pragma once

// The convert screen's lines under the output hint: what the conversion will weigh, and how
// close the last snippet stayed to its source.
//
// Thread contract: GUI thread only.

class QLabel;

namespace reelcraft {

class convertScreenState;

// A new line for the screen, filled from the current settings.
QLabel* buildSizeEstimateLabel(convertScreenState& state);

// Brings the screen's line (if it shows) up to date with the settings and the last snippet.
void updateSizeEstimate(convertScreenState& state);

// The line beside it with the last snippet's quality score ("snippetQuality"), or
// "Quality: not measured (<why>)" when the score could not be had; hidden while there is none.
QLabel* buildSnippetQualityLabel(convertScreenState& state);
void updateSnippetQuality(convertScreenState& state);

}  // namespace reelcraft
