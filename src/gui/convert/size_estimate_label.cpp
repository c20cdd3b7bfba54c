/*
 * Builds the two labels that tell what a conversion will weigh and how the last snippet scored,
 * and refreshes them from the screen state. Each builder registers its label with the state, and
 * the matching update function finds it there, so callers pass only the state. An update that runs
 * before its label is registered does nothing.
 */
#include "gui/convert/size_estimate_label.h"

#include <QLabel>
#include <QString>

#include "core/convert/size_estimate.h"
#include "core/convert/snippet_quality.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/ui/wrapped_label.h"

namespace reelcraft {

QLabel* buildSizeEstimateLabel(convertScreenState& state) {
  auto* label = new ui::WrappedLabel;
  label->setObjectName(QStringLiteral("sizeEstimate"));
  // Registered before the first update, which would otherwise find no label and leave this one
  // unfilled.
  state.setSizeEstimate(label);
  updateSizeEstimate(state);
  return label;
}

void updateSizeEstimate(convertScreenState& state) {
  if (state.sizeEstimate() == nullptr) {
    return;
  }
  const QString text = QString::fromStdString(
      estimatedSizeText(state.convert(), state.app().source().get(), state.lastSnippet()));
  // Set only when it changed: the screen's watcher asks several times a second.
  if (state.sizeEstimate()->text() != text) {
    state.sizeEstimate()->setText(text);
  }
  // Runs even when the text is unchanged; an empty estimate hides the label.
  state.sizeEstimate()->setVisible(!text.isEmpty());
}

QLabel* buildSnippetQualityLabel(convertScreenState& state) {
  auto* label = new ui::WrappedLabel;
  label->setObjectName(QStringLiteral("snippetQuality"));
  label->setToolTip(
      QStringLiteral("SSIM of the snippet's picture against the same 20 seconds of the source: "
                     "0.99 and above visually lossless, 0.97 excellent, 0.94 good, below that "
                     "visible loss"));
  state.setSnippetQuality(label);
  updateSnippetQuality(state);
  return label;
}

void updateSnippetQuality(convertScreenState& state) {
  QLabel* label = state.snippetQuality();
  if (label == nullptr) {
    return;
  }
  // Two layers: an empty optional means no score to show, so the label is cleared and hidden; a
  // held Expected carries either the score or the error that prevented it, and both are shown.
  const std::optional<Expected<double>>& score = state.lastSnippetScore();
  if (!score) {
    label->setText({});
  } else if (*score) {
    label->setText(QString::fromStdString(snippetQualityText(**score)));
  } else {
    label->setText(QString::fromStdString(snippetNotMeasuredText(score->error())));
  }
  label->setVisible(score.has_value());
}

}  // namespace reelcraft
