#include "gui/convert/size_estimate_label.h"

#include <QLabel>
#include <QString>

#include "core/convert/size_estimate.h"
#include "gui/convert/convert_screen_state.h"

namespace reelcraft {

QLabel* buildSizeEstimateLabel(convertScreenState& state) {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("sizeEstimate"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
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
  state.sizeEstimate()->setVisible(!text.isEmpty());
}

}  // namespace reelcraft
