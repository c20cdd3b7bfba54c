#pragma once

// The picture of the video stage: an image scaled to fit the widget with its aspect ratio
// kept and centred, the rest left to what lies behind (the dark stage). An empty picture
// draws nothing. Playback replaces the image frame by frame (showFrame).
//
// Thread contract: GUI thread only.

#include <QImage>
#include <QWidget>

#include "gui/ui/frame_scaler.h"

namespace reelcraft {

class FrameSurface;

class StillPicture : public QWidget {
  Q_OBJECT

 public:
  explicit StillPicture(QWidget* parent = nullptr);

  // A still picture: scaled once for each size it is shown at, and repaints reuse that.
  void setImage(QImage image);
  // One frame of a moving picture (RGB32 is the fast way), replaced again soon: scaled once
  // into a picture of the shown size that is kept and refilled frame after frame, and shown
  // on an opaque surface over the picture's rectangle, so that only that rectangle repaints.
  void showFrame(QImage frame);
  const QImage& image() const { return image_; }
  // The shape the picture is shown in, width over height; 0 (the start) for the image's own.
  // Playback decodes to a fixed size of another shape, and the source's is the true one.
  void setDisplayAspect(double ratio);
  // Where the image is drawn: the largest rectangle of the display shape inside the widget.
  QRect imageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scales the frame in image_ into shownFrame_ and puts the surface over imageRect().
  void placeFrame();

  QImage image_;
  bool moving_ = false;  // image_ came from showFrame
  double displayAspect_ = 0;
  // A still image_ scaled to the last drawn size: repaints (the control bar's, the sliders')
  // blit it instead of scaling the picture again.
  QImage scaled_;
  // The frame on show at the shown size, refilled by every frame; drawn by surface_.
  QImage shownFrame_;
  ui::FrameScaler scaler_;
  FrameSurface* surface_;  // a child, owned by this widget
};

}  // namespace reelcraft
