/*
 * Resets the settings tied to a video when the source changes or goes away, working in place on
 * the one record that the form edits.
 */
#include "gui/convert/convert_screen_state.h"

#include "core/convert/convert_config.h"

namespace reelcraft {

convertScreenState::convertScreenState(appState& app, playbackState& playback)
    : app_(app), playback_(playback), convert_(startConvertConfig()) {}

void convertScreenState::applySourceSettings(const videoSource& src) {
  convert_.OutputBase = outputBaseFor(src);
  convert_.CoverArtPath = src.EmbeddedCoverArt;
  convert_.AspectHandling = "Auto";
  applyInverseDefaults(convert_, &src);
}

void convertScreenState::forgetSourceSettings(bool targetAspectToo) {
  convert_.OutputBase = "converted";
  convert_.CoverArtPath.clear();
  convert_.AspectHandling = "Auto";
  // Otherwise the target aspect the user chose stays for the next video.
  if (targetAspectToo) {
    convert_.OutputAspect = "Source";
  }
}

}  // namespace reelcraft
