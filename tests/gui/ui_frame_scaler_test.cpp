// Scaling a part of a frame straight into another buffer gives exactly the pixels of that part
// of the whole frame scaled, wherever the part lies (the clamped right and bottom edges, a
// single column or row), and writes nothing outside it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "gui/ui/frame_scaler.h"
#include "image_difference.h"

namespace reelcraft::ui {
namespace {

QImage noise(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      seed = seed * 1664525U + 1013904223U;
      row[x] = 0xFF000000U | (seed >> 8);
    }
  }
  return image;
}

TEST(FrameScalerTest, APartScaledIntoABufferIsThatPartOfTheWholeFrameScaled) {
  const QImage frame = noise(QSize(432, 220));
  const QSize shown(624, 351);
  QImage whole(shown, QImage::Format_RGB32);
  FrameScaler scaler;
  scaler.Scale(frame, whole);
  // The whole is what the toolkit's smooth enlargement gives, within rounding (whichever of
  // the machine's vector loops ran).
  const QImage smooth = frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  EXPECT_LE(testing::WorstChannelDifference(whole, smooth),
            3);  // on noise; on a real frame 2 (the playback pane's test)

  const QRect parts[] = {
      {0, 0, 624, 351}, {17, 3, 101, 60}, {500, 279, 124, 72}, {623, 0, 1, 351},
      {0, 350, 624, 1}, {301, 200, 1, 1}, {600, 340, 80, 80},  // reaches past the picture: clipped
                                                               // to it
  };
  constexpr std::uint32_t kUntouched = 0x12345678;
  for (const QRect& part : parts) {
    SCOPED_TRACE(::testing::Message()
                 << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
    // A buffer with a border of one pixel round the part, to see nothing is written there.
    const QRect inside = part & whole.rect();
    const int stride = inside.width() + 2;
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(stride * (inside.height() + 2)),
                                      kUntouched);
    FrameScaler fresh;
    fresh.ScalePart(frame, shown, part, reinterpret_cast<uchar*>(buffer.data() + stride + 1),
                    static_cast<qsizetype>(stride) * 4);
    int wrong = 0;
    int border = 0;
    for (int y = -1; y <= inside.height(); ++y) {
      for (int x = -1; x <= inside.width(); ++x) {
        const std::uint32_t got = buffer[static_cast<std::size_t>((y + 1) * stride + x + 1)];
        if (y < 0 || x < 0 || y == inside.height() || x == inside.width()) {
          border += got != kUntouched ? 1 : 0;
        } else {
          wrong += got != whole.pixel(inside.x() + x, inside.y() + y) ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(border, 0);
  }
}

}  // namespace
}  // namespace reelcraft::ui
