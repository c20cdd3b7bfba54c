#pragma once

// The metadata card of the convert screen: the source's thirteen technical values beside
// its cover art, a button that copies the values as text, and "Clear Video". The panel
// keeps no state: it reads the source once, when built, and the cover path through its
// callbacks whenever the cover display is refreshed.
//
// Thread contract: GUI thread only; the callbacks run on it.

#include <functional>
#include <string>

#include <QSize>

#include "core/media/video_source.h"

class QWidget;

namespace reelcraft {

// What the panel asks of the screen around it. Any of them may be empty.
struct metadataPanelCallbacks {
  // "Clear Video": forget the loaded videos (the screen is rebuilt without a source).
  std::function<void()> clearVideo;
  // The cover art chosen for the conversion, "" for none.
  std::function<std::string()> coverArtPath;
  // A .png, .jpg or .jpeg file dropped on the cover area, to be imported as the cover.
  std::function<void(const std::string& path)> onCoverDropped;
};

struct metadataPanel {
  QWidget* panel = nullptr;
  // Shows the current cover art (or the drop placeholder); does nothing without a source or
  // once the panel is gone.
  std::function<void()> refreshCover;
};

// Builds the panel for `src` (null: no source, only a hint) at least `minSize` large.
metadataPanel buildMetadataPanel(const videoSource* src, QSize minSize,
                                 metadataPanelCallbacks callbacks);

}  // namespace reelcraft
