#pragma once

// The convert screen's own state: the settings record the form edits (`convert`), the last
// snippet made and the size estimate line that scales it up, the last snippet's quality score,
// the snippets being made, and the decoded preview pictures of the last videos shown. It reaches
// the application (the source, the queue, dialogs, tasks) through the application state and the
// playback through its own state, both of which outlive it.
//
// Thread contract: GUI thread only, like the application state.

#include <optional>
#include <utility>

#include <QLabel>
#include <QPointer>

#include "core/convert/convert_config.h"
#include "core/convert/size_estimate.h"
#include "core/error.h"
#include "core/media/video_source.h"
#include "gui/convert/encoder_availability.h"
#include "gui/convert/preview_image_cache.h"
#include "gui/playback/playback_state.h"
#include "gui/shell/app_state.h"

namespace reelcraft {

class convertScreenState {
 public:
  // Starts with the start settings.
  convertScreenState(appState& app, playbackState& playback);

  appState& app() const { return app_; }
  playbackState& playback() const { return playback_; }

  // The settings on show, edited by the form and read by every action of the screen.
  convertConfig& convert() { return convert_; }
  const convertConfig& convert() const { return convert_; }

  // The settings that follow a newly current video: output name, cover art, aspect handling
  // and the codec defaults of its format.
  void applySourceSettings(const videoSource& src);
  // With no video: the output name, cover art and aspect handling go back to "converted", ""
  // and "Auto"; with `targetAspectToo`, the target aspect to "Source" as well.
  void forgetSourceSettings(bool targetAspectToo);

  // The last snippet made, which the estimate scales up when it matches the source and
  // settings.
  const std::optional<snippetSample>& lastSnippet() const { return lastSnippet_; }
  void setLastSnippet(snippetSample made) { lastSnippet_ = std::move(made); }
  // The size estimate line while the screen shows.
  QLabel* sizeEstimate() const { return sizeEstimate_; }
  void setSizeEstimate(QLabel* label) { sizeEstimate_ = label; }

  // The score of the last snippet made, once measured: its SSIM, or why it could not be
  // measured; none for a stream copy or until the measurement arrives. Each snippet made gets a
  // new number, and a measurement counts only for the snippet that is still the last one.
  const std::optional<Expected<double>>& lastSnippetScore() const { return lastSnippetScore_; }
  int snippetMade() {
    lastSnippetScore_.reset();
    return ++snippetsMade_;
  }
  void setSnippetScore(int snippet, Expected<double> score) {
    if (snippet == snippetsMade_) {
      lastSnippetScore_ = std::move(score);
    }
  }
  // The quality line beside the size estimate while the screen shows.
  QLabel* snippetQuality() const { return snippetQuality_; }
  void setSnippetQuality(QLabel* label) { snippetQuality_ = label; }

  // What this machine can encode with, once the start-up check has told (startEncoderCheck).
  encoderAvailability& encoders() { return encoders_; }
  const encoderAvailability& encoders() const { return encoders_; }

  // The decoded preview pictures the video pane shows, kept across builds of the screen.
  previewImageCache& previewImages() { return previewImages_; }

  // Snippets being made: counted up when one starts and down when its outcome arrives.
  int snippetsRunning() const { return snippetsRunning_; }
  void snippetStarted() { ++snippetsRunning_; }
  void snippetEnded() { --snippetsRunning_; }

 private:
  appState& app_;
  playbackState& playback_;
  convertConfig convert_;
  std::optional<snippetSample> lastSnippet_;
  QPointer<QLabel> sizeEstimate_;
  std::optional<Expected<double>> lastSnippetScore_;
  int snippetsMade_ = 0;
  QPointer<QLabel> snippetQuality_;
  int snippetsRunning_ = 0;
  encoderAvailability encoders_;
  previewImageCache previewImages_;
};

}  // namespace reelcraft
