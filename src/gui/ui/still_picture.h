#pragma once

// The picture of the video stage: an image scaled to fit the widget with its aspect ratio
// kept and centred, the rest left to what lies behind (the dark stage). An empty picture
// draws nothing. Playback replaces the image frame by frame (showFrame).
//
// Thread contract: GUI thread only.

#include <QImage>
#include <QWidget>

namespace reelcraft {

class StillPicture : public QWidget {
  Q_OBJECT

 public:
  explicit StillPicture(QWidget* parent = nullptr);

  // A still picture: scaled once for each size it is shown at, and repaints reuse that.
  void setImage(QImage image);
  // One frame of a moving picture, replaced again soon: drawn scaled straight from the frame
  // (best in the screen's format, RGB32), without keeping a scaled copy.
  void showFrame(QImage frame);
  const QImage& image() const { return image_; }
  // The shape the picture is shown in, width over height; 0 (the start) for the image's own.
  // Playback decodes to a fixed size of another shape, and the source's is the true one.
  void setDisplayAspect(double ratio);
  // Where the image is drawn: the largest rectangle of the display shape inside the widget.
  QRect imageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  bool moving_ = false;  // image_ came from showFrame
  double displayAspect_ = 0;
  // A still image_ scaled to the last drawn size: repaints (the control bar's, the sliders')
  // blit it instead of scaling the picture again.
  QImage scaled_;
};

}  // namespace reelcraft
