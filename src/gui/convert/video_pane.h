#pragma once

// The picture area of the convert screen: the source's still frame on a dark stage with the
// playback and cover controls over it, or, without a source, an invitation to open a video.
//
// Thread contract: GUI thread only; the callback runs on it.

#include <functional>
#include <memory>
#include <string>

#include <QSize>

#include "core/media/video_source.h"

class QWidget;

namespace reelcraft {

struct appState;

// Called with the path of a new cover picture after a cover button succeeded.
using coverChangedFunc = std::function<void(const std::string& path)>;

// Builds the pane at least `minimum` large for `source` (null: the invitation). `onCover`
// may be empty.
QWidget* buildVideoPane(appState& state, QSize minimum, std::shared_ptr<videoSource> source,
                        coverChangedFunc onCover);

}  // namespace reelcraft
