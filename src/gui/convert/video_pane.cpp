#include "gui/convert/video_pane.h"

#include <utility>

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "gui/shell/app_state.h"

namespace reelcraft {

QWidget* buildVideoPane(appState& state, QSize minimum, std::shared_ptr<videoSource> source,
                        coverChangedFunc onCover) {
  (void)onCover;
  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("videoPane"));
  pane->setMinimumSize(minimum);
  auto* column = new QVBoxLayout(pane);
  auto* picture = new QLabel;
  picture->setAlignment(Qt::AlignCenter);
  if (source && !source->PreviewFrames.empty()) {
    state.currentFrame = source->PreviewFrames.front();
    picture->setPixmap(QPixmap(QString::fromStdString(state.currentFrame)));
  } else if (!source) {
    picture->setText(QStringLiteral("Drop a video or open one to start playback"));
  }
  column->addWidget(picture, 1);
  return pane;
}

}  // namespace reelcraft
