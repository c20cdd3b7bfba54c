#pragma once

// Bilinear scaling of RGB32 pictures into a picture of another size, for the frames of a
// moving picture: each output pixel blends the four source pixels around its centre, as the
// toolkit's smooth scaling does when it enlarges, in one pass on the calling thread. The
// column and row tables are made once per pair of sizes and kept while the sizes stay.
//
// Thread contract: one scaler per user; not shared between threads.

#include <array>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

namespace reelcraft::ui {

class FrameScaler {
 public:
  // Scales `from` (RGB32) into the whole of `into` (RGB32, already of the wanted size).
  // Nothing happens when either is empty or not RGB32.
  void Scale(const QImage& from, QImage& into);
  // Writes the part `part` (in the coordinates of a picture of size `to`, clipped to it) of
  // `from` scaled to `to`: row y of the part goes to `rowsAt + (y - part.top()) * stride`,
  // as 32-bit 0xFFRRGGBB words from column part.left() on. This is how a frame is scaled
  // straight into the window's own buffer, one rectangle of what must be repainted at a time.
  void ScalePart(const QImage& from, QSize to, QRect part, uchar* rowsAt, qsizetype stride);

 private:
  // Where an output column or row takes its two source neighbours from, and how much of the
  // second one it takes (0 to 256).
  struct tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<tap> taps(int from, int to);

  // A source row widened to the output width, in the output columns [left, right); source -1
  // for none yet.
  struct widenedRow {
    int source = -1;
    int left = 0;
    int right = 0;
    std::vector<std::uint32_t> pixels;
  };
  // Source row `row` of `from` widened in the output columns [left, right), from the two kept
  // rows when it is one of them. Indexed by output column.
  const std::uint32_t* widened(const QImage& from, int row, int left, int right);
  // The column and row tables for scaling `from` to `to`, made again when either changed.
  void prepare(QSize from, QSize to);

  QSize from_;
  QSize to_;
  std::vector<tap> columns_;
  std::vector<tap> rows_;
  // How many leading columns take their neighbours side by side (first and first + 1), and
  // each column's weights of the pair, per channel: four times 256 - w, four times w.
  std::size_t pairedColumns_ = 0;
  std::vector<std::array<std::uint16_t, 8>> columnWeights_;
  std::vector<int> columnFirsts_;  // columns_[x].first, side by side for the wide loop
  std::array<widenedRow, 2> widened_;
  std::size_t next_ = 0;  // which of widened_ to fill next
};

}  // namespace reelcraft::ui
