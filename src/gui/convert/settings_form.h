#pragma once

// The controls of the convert settings form and what they do to the settings: each control
// edits the application state's `convert` record directly. The form is built in a fixed
// order whose handler runs make the build's log; building writes no setting except that the
// Simple mode locks the target aspect to "Source" (a DVD format keeps the aspect it holds),
// and that a stored DVD format with an aspect no DVD can have gets the DVD aspect its box
// shows; "Source" stays, and the box shows the DVD aspect nearest the source's. A format the
// user picks sets the video codec it is named for. It also holds the form's composite
// behaviours: the DVD box that follows a DVD format, the aspect box shown when the target
// aspect differs from the source's, the cover display, the two resets and the mode tabs.
//
// Thread contract: GUI thread only. The form is a child of its screen; every connection it
// makes has the form as its context, so none runs once the form is gone.

#include <functional>
#include <string>

#include <QObject>

#include "gui/convert/settings_controls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace reelcraft {

namespace ui {
class ElidedLabel;
}

class convertScreenState;
class outputFolderControl;
struct storingSetting;

class settingsForm : public QObject {
 public:
  // Creates every control from the current settings (nothing is placed yet). `parent` is the
  // screen; the controls are meant to be placed on it.
  settingsForm(convertScreenState& state, QObject* parent);

  // The metadata panel's cover refresh, called after a new cover was chosen.
  void setMetadataRefresh(std::function<void()> refresh) { refreshMetadata_ = std::move(refresh); }
  // A new cover picture (blank: ignored): stored as the cover art, shown on both displays.
  void onCoverChanged(const std::string& path);

  // Takes the tab container (tab 0 Simple, tab 1 Advanced), selects the tab of the stored mode
  // and from then on follows tab changes.
  void attachTabs(QTabWidget* tabs);

  // "Reset to Defaults" and "Reset".
  void resetToDefaults();
  void reset();

  // Shown when a source is shown and the target aspect differs from its own.
  void updateAspectBox();

  // --- the controls, in the order they are made ---
  ui::ElidedLabel* outputHint = nullptr;
  // Under the hint: what "CONVERT NOW" would make, read from the command it would run (empty
  // without a source). Follows every change of the settings.
  QLabel* summary = nullptr;
  // Under the hint: what the conversion will weigh.
  QLabel* sizeEstimate = nullptr;
  // Beside it: the last snippet's quality score.
  QLabel* snippetQuality = nullptr;
  settingCombo* dvdAspect = nullptr;
  QWidget* dvdBox = nullptr;
  QLabel* dvdInfo = nullptr;
  settingCombo* format = nullptr;
  settingCombo* quality = nullptr;
  QLineEdit* outputName = nullptr;
  outputFolderControl* outputFolder = nullptr;
  QCheckBox* inverseTelecine = nullptr;
  QLabel* deinterlaceNote = nullptr;
  settingCombo* targetAspect = nullptr;
  radioChoice* aspectHandling = nullptr;
  QWidget* aspectBox = nullptr;
  QLabel* coverDisplay = nullptr;
  settingCombo* videoCodec = nullptr;
  settingCombo* encoderPreset = nullptr;
  settingCombo* bitrateMode = nullptr;
  QLineEdit* crf = nullptr;
  QLineEdit* videoBitrate = nullptr;
  settingCombo* targetResolution = nullptr;
  settingCombo* frameRate = nullptr;
  settingCombo* pixelFormat = nullptr;
  settingCombo* hardwareAccel = nullptr;
  QCheckBox* twoPass = nullptr;
  settingCombo* audioCodec = nullptr;
  settingCombo* audioBitrate = nullptr;
  settingCombo* audioChannels = nullptr;

 private:
  void makeOutputControls();
  // The DVD aspect control, before the format control that shows its box.
  void makeDVDAspectControl();
  void makeAspectControls();
  void makeEncodingControls();
  // Makes the drop-down of a setting that stores its value and logs the change, and sets it
  // to the stored value (its handler runs).
  void makeStoringCombo(const storingSetting& setting);
  void refreshHint();
  // Brings the summary line up to date; every handler that writes a setting ends with it.
  void refreshSummary();
  // Disables the codec and hardware choices this machine cannot use (none while unknown).
  void showUsableEncoders();
  void refreshCoverDisplay();
  // Shows the DVD box and applies the DVD preset of a DVD format; hides the box otherwise.
  void dvdUpdate();
  // The DVD box and its information for the stored format, changing no setting.
  void showDVDBoxFor(const std::string& formatLabel, bool isDVD);
  // The DVD aspect a DVD output of the source on show gets with the stored aspect.
  std::string shownDVDAspect() const;
  void onTabChanged(int index);

  convertScreenState& state_;
  QTabWidget* tabs_ = nullptr;
  bool dvdUpdateConnected_ = false;
  std::function<void()> refreshMetadata_;
};

}  // namespace reelcraft
