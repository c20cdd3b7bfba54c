#pragma once

// The encoders of this machine as the GUI knows them. Until the check that the start-up runs
// on a background task has ended nothing is known and every choice counts as usable, as
// though no check ran; then its result holds for the rest of the run, and whoever shows
// choices follows `changed`.
//
// Thread contract: GUI thread only. The check's task hands its result over through the
// state's post, so the value is only ever read and written on the GUI thread.

#include <optional>
#include <string_view>

#include <QObject>
#include <QString>

#include "core/convert/encoder_check.h"

namespace reelcraft {

class convertScreenState;

// The tooltip of a choice this machine cannot use.
inline constexpr std::string_view kNotAvailableHere = "not available on this machine";

class encoderAvailability : public QObject {
  Q_OBJECT

 public:
  // What the check found, or nullopt while it runs (or when it could not tell).
  const std::optional<machineEncoders>& known() const { return known_; }
  // Takes the check's result and tells the followers.
  void setKnown(machineEncoders found);
  // Whether a choice (stored value) of the setting may be picked; true while nothing is known.
  bool usable(encoderSetting setting, std::string_view value) const;

 Q_SIGNALS:
  void changed();

 private:
  std::optional<machineEncoders> known_;
};

// Runs checkMachineEncoders on a background task of the application and hands its result to
// the screen state's encoders on the GUI thread. Returns at once; closing stops the check and
// kills its ffmpeg.
void startEncoderCheck(convertScreenState& screen);

}  // namespace reelcraft
