#pragma once

// The picture of the video stage: an image scaled to fit the widget with its aspect ratio
// kept and centred, the rest left to what lies behind (the dark stage). An empty picture
// draws nothing. Playback replaces the image frame by frame (showFrame).
//
// Thread contract: GUI thread only.

#include <memory>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "gui/ui/frame_scaler.h"
#include "gui/ui/look_cache.h"
#include "gui/ui/x11_frame_window.h"

namespace reelcraft {

class FrameSurface;

class StillPicture : public QWidget {
  Q_OBJECT

 public:
  explicit StillPicture(QWidget* parent = nullptr);

  // A still picture: scaled once for each size it is shown at, and repaints reuse that.
  void setImage(QImage image);
  // One frame of a moving picture (RGB32 is the fast way), replaced again soon: shown on an
  // opaque surface over the picture's rectangle, so that only that rectangle repaints, and
  // scaled as it is painted straight into the window's buffer (no scaled copy to copy again).
  void showFrame(QImage frame);
  const QImage& image() const { return image_; }
  // The shape the picture is shown in, width over height; 0 (the start) for the image's own.
  // Playback decodes to a fixed size of another shape, and the source's is the true one.
  void setDisplayAspect(double ratio);
  // Where the image is drawn: the largest rectangle of the display shape inside the widget.
  QRect imageRect() const;
  // A panel over the picture whose look `cache` keeps (the player's controls). On X11 the
  // frames of a moving picture then go to the screen through a window of their own, with the
  // panel's look laid over each frame, instead of through the toolkit's repaints.
  void setOverlay(ui::LookCache* cache);
  // Whether the last frame went to the screen through that window.
  bool framesOnOwnWindow() const { return native_ != nullptr && native_->shown(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class FrameSurface;
  // Puts the surface over imageRect() and has it repaint the frame in image_.
  void placeFrame();
  // The surface's painting: the frame scaled to the surface's size, in the event's region.
  void paintFrame(QWidget* surface, QPaintEvent* event);
  // Scales the frame into `painter`'s own device when that is a plain 32-bit image the
  // surface's coordinates map onto by a shift alone (the window's buffer); false otherwise.
  bool scaleIntoDevice(QPainter& painter, const QRegion& region, QSize shown);
  // Puts the frame, with the overlay's look over it, on the frames' own window at `target`;
  // false (and the window hidden) where that cannot be done: not X11, a scaled screen, a
  // panel that paints as usual.
  bool presentOnOwnWindow(QRect target);
  // The widgets of the window, outside this picture's and the overlay's ancestry, that draw
  // over `inWindow` (the focus outline, a notice): its direct children, where such widgets
  // go; the picture's own ancestry holds nothing over it but the overlay.
  QList<QWidget*> otherWidgetsOver(QRect inWindow) const;
  void hideOwnWindow();
  // Leaves the frames to the toolkit for as long as the picture is in `top`.
  void giveUpOwnWindow(QWidget* top);
  // Makes the frames' own window, with its images of `size`, once the events at hand are done.
  void makeOwnWindowSoon(QSize size);
  // Presents the frame again once the events at hand are done: something over the picture
  // repainted (a new look of the overlay, the focus outline) or the layout moved it.
  void representSoon();

  QImage image_;
  bool moving_ = false;  // image_ came from showFrame
  double displayAspect_ = 0;
  // A still image_ scaled to the last drawn size: repaints (the control bar's, the sliders')
  // blit it instead of scaling the picture again.
  QImage scaled_;
  // The frame scaled to the shown size, for painters that are not on the window's buffer
  // (a grab, a scaled screen); made when such a painter asks and kept until the next frame.
  QImage shownFrame_;
  bool shownFrameCurrent_ = false;
  ui::FrameScaler scaler_;
  FrameSurface* surface_;  // a child, owned by this widget
  QPointer<ui::LookCache> overlay_;
  std::unique_ptr<ui::X11FrameWindow> native_;
  // The top-level in which frames cannot have a window of their own: not asked again there.
  QPointer<QWidget> ownWindowFailedIn_;
  bool representPending_ = false;
  bool makingOwnWindow_ = false;
};

}  // namespace reelcraft
