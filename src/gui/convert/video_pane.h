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

class convertScreenState;

// Called with the path of a new cover picture after a cover button succeeded.
using coverChangedFunc = std::function<void(const std::string& path)>;

// Builds the pane at least `minimum` large for `source` (null: the invitation). `onCover`
// may be empty. With a source, the pane records its stage as the state's player surface and
// makes the source's first preview frame the current frame; a source without preview frames
// gets them here, on the calling thread (the loader normally made them already).
QWidget* buildVideoPane(convertScreenState& state, QSize minimum,
                        std::shared_ptr<videoSource> source, coverChangedFunc onCover);

// The size an embedded playback session decodes frames at for a pane of `pane` size: 28
// pixels narrower and 40 lower, so a frame fits inside the stage (432x220 for 460x260).
QSize embeddedDecodingSize(QSize pane);

// The position slider counts in half seconds: its value divided by this is the position.
inline constexpr int kPositionStepsPerSecond = 2;

}  // namespace reelcraft
