#pragma once

// The options panel of the convert screen: a rounded card holding the "Simple" and
// "Advanced" tabs laid out from the form's controls. The format, DVD box, output name and
// hint, and the quality control are one set of controls shared by both tabs: a widget has a
// single parent, so they sit in the selected tab and move into the other when the selection
// changes (before the form's tab handler runs). Each tab scrolls on its own.
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft {

class settingsForm;

// Builds the panel from the form's controls and hands the tabs to the form.
QWidget* buildOptionsPanel(settingsForm& form);

}  // namespace reelcraft
