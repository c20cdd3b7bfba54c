#pragma once

// A child X window that shows the frames of a moving picture straight from shared memory.
// Painting a frame through the toolkit walks the window's widgets, paints the region into the
// window's buffer and waits for the X server before each repaint; here a frame is written into
// a shared-memory image and put on the window with one request, and nothing else repaints.
//
// The window takes no input (its input shape is empty): the pointer and the clicks go to the
// toolkit's window beneath, as if it were not there. Two images take turns, so a frame is never
// written into the image the X server may still be reading from the last put: before an image
// is written again, the reply to a request sent after its put is collected, which arrives long
// before the next frame is due.
//
// Thread contract: GUI thread only (it sends on the toolkit's own X connection).

#include <array>
#include <cstdint>
#include <memory>

#include <QImage>
#include <QRect>
#include <QWidget>

// libxcb's connection, as xcb/xcb.h declares it.
struct xcb_connection_t;

namespace reelcraft::ui {

class X11FrameWindowExposures;

class X11FrameWindow {
 public:
  // A window inside the top-level window `parent`; null when the platform is not X11 or the
  // server lacks shared memory or input shapes.
  static std::unique_ptr<X11FrameWindow> Create(QWidget* parent);
  ~X11FrameWindow();
  X11FrameWindow(const X11FrameWindow&) = delete;
  X11FrameWindow& operator=(const X11FrameWindow&) = delete;

  // The top-level window it lies in, and whether the X window it was made in is still that
  // window's (the toolkit makes a new one when the window is recreated).
  bool IsIn(const QWidget* parent) const;
  // An image of `size` to draw the next frame into (RGB32, over shared memory); null when no
  // image of that size could be made.
  QImage* Buffer(QSize size);
  // Makes both images of `size` now, so that the frames to come need not wait for them; false
  // when they cannot be made (the server cannot attach this process's shared memory).
  bool Reserve(QSize size);
  // Puts the image Buffer gave at `at` in the parent (device pixels) and shows the window there.
  void Present(QPoint at);
  // Takes the window off the screen; the next Present shows it again.
  void Hide();
  bool shown() const { return mapped_; }

 private:
  struct image;
  X11FrameWindow(xcb_connection_t* connection, std::uint32_t parentWindow, std::uint8_t depth);
  void release(image& kept);
  // Waits until the server has read `kept` since its last put (it has, a frame later).
  void awaitRead(image& kept);
  // The image for slot `index`, of `size`, made when it is not; null when it cannot be made.
  image* imageOf(std::size_t index, QSize size);
  // Puts the image last presented on the window.
  void put();

  xcb_connection_t* connection_;  // the toolkit's
  std::uint32_t parentWindow_;
  std::uint32_t window_ = 0;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_;
  std::array<std::unique_ptr<image>, 2> images_;
  std::size_t current_ = 0;  // the image Buffer last gave
  QRect placed_;
  bool mapped_ = false;
  std::unique_ptr<X11FrameWindowExposures> exposures_;
};

}  // namespace reelcraft::ui
