#include "gui/ui/frame_scaler.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define REELCRAFT_HAVE_AVX2_SCALER 1
#endif

namespace reelcraft::ui {

namespace {

constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFULL;

// A pixel 0xAARRGGBB spread to 0x00AA00RR00GG00BB, so that one 64-bit multiply weighs all
// four channels at once without one spilling into the next.
inline std::uint64_t spread(std::uint32_t p) {
  const std::uint64_t wide = p;
  return ((wide << 24) | wide) & kLanes;
}

inline std::uint32_t pack(std::uint64_t lanes) {
  return static_cast<std::uint32_t>((lanes >> 24) | lanes);
}

// a and b mixed, b weighing w / 256.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint64_t w) {
  return pack(((spread(a) * (256 - w) + spread(b) * w) >> 8) & kLanes);
}

#if defined(REELCRAFT_HAVE_AVX2_SCALER)
// Whether this machine runs the AVX2 loops below (eight and four pixels at a time).
bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have;
}

// The first n - n % 8 pixels of mixRows, eight at a time; returns how many it did.
__attribute__((target("avx2"))) std::size_t mixRowsAvx2(const std::uint32_t* a,
                                                        const std::uint32_t* b, std::uint32_t* out,
                                                        std::size_t n, std::uint32_t w) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - w));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i even =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(pa, low), wa),
                                           _mm256_mullo_epi16(_mm256_and_si256(pb, low), wb)),
                          8);
    const __m256i odd =
        _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(pa, 8), wa),
                                          _mm256_mullo_epi16(_mm256_srli_epi16(pb, 8), wb)),
                         high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(even, odd));
  }
  return i;
}

// Output columns [x, end) of a widened row, four at a time while their neighbours sit side by
// side, as the SSE2 loop does two at a time; returns the first column it left.
__attribute__((target("avx2"))) std::size_t widenAvx2(const std::uint32_t* in, const int* firsts,
                                                      const std::uint16_t* weights,
                                                      std::uint32_t* out, std::size_t x,
                                                      std::size_t end) {
  const __m256i zero = _mm256_setzero_si256();
  // Sums of columns x, x + 2 land in the lower lane and x + 1, x + 3 in the upper one.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  auto pair = [in, firsts](std::size_t column) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + firsts[column]));
  };
  for (; x + 4 <= end; x += 4) {
    const __m256i p01 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair(x), pair(x + 1)));
    const __m256i p23 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair(x + 2), pair(x + 3)));
    const __m256i a = _mm256_mullo_epi16(
        p01, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * x)));
    const __m256i b = _mm256_mullo_epi16(
        p23, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * (x + 2))));
    const __m256i sum = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)), 8);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(sum, zero), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
  }
  return x;
}
#endif

// out[i] = a[i] and b[i] mixed, b weighing w / 256, for n pixels. Every channel product stays
// below 2^16 (255 x 256), so 16-bit lanes hold it exactly.
void mixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t n,
             std::uint32_t w) {
  std::size_t i = 0;
#if defined(REELCRAFT_HAVE_AVX2_SCALER)
  if (haveAvx2()) {
    i = mixRowsAvx2(a, b, out, n, w);
  }
#endif
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
  for (; i + 4 <= n; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(pa, low), wa),
                                                      _mm_mullo_epi16(_mm_and_si128(pb, low), wb)),
                                        8);
    const __m128i odd = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(pa, 8), wa),
                                                    _mm_mullo_epi16(_mm_srli_epi16(pb, 8), wb)),
                                      high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(even, odd));
  }
#endif
  for (; i < n; ++i) {
    out[i] = mix(a[i], b[i], w);
  }
}

}  // namespace

std::vector<FrameScaler::tap> FrameScaler::taps(int from, int to) {
  std::vector<tap> result(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    // The output pixel's centre in source coordinates, between two source pixel centres.
    const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(from - 1));
    const int first = static_cast<int>(std::floor(at));
    tap& t = result[static_cast<std::size_t>(i)];
    t.first = first;
    t.second = std::min(first + 1, from - 1);
    t.weight = static_cast<std::uint32_t>(std::lround((at - first) * 256));
  }
  return result;
}

const std::uint32_t* FrameScaler::widened(const QImage& from, int row, int left, int right) {
  for (widenedRow& kept : widened_) {
    if (kept.source == row && kept.left == left && kept.right == right) {
      return kept.pixels.data();
    }
  }
  // Rows are asked for in order: the one kept longer ago is the one to replace.
  widenedRow& slot = widened_[next_];
  next_ = 1 - next_;
  slot.source = row;
  slot.left = left;
  slot.right = right;
  const auto* in = reinterpret_cast<const std::uint32_t*>(from.constScanLine(row));
  std::uint32_t* out = slot.pixels.data();
  auto x = static_cast<std::size_t>(left);
  const auto end = static_cast<std::size_t>(right);
#if defined(__SSE2__)
  // Two output pixels at a time, each from the two neighbouring source pixels read as one
  // 64-bit pair and weighed per channel in 16-bit lanes (columns_ ends with the columns
  // whose right neighbour would lie past the row; those go the plain way below).
  const __m128i zero = _mm_setzero_si128();
  const std::size_t paired = std::min(pairedColumns_, end);
#if defined(REELCRAFT_HAVE_AVX2_SCALER)
  if (haveAvx2()) {
    x = widenAvx2(in, columnFirsts_.data(), columnWeights_.front().data(), out, x, paired);
  }
#endif
  for (; x + 2 <= paired; x += 2) {
    const __m128i first = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + columns_[x].first)), zero);
    const __m128i second = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + columns_[x + 1].first)), zero);
    const __m128i a = _mm_mullo_epi16(
        first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnWeights_[x].data())));
    const __m128i b = _mm_mullo_epi16(
        second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnWeights_[x + 1].data())));
    const __m128i sum =
        _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sum, zero));
  }
#endif
  for (; x < end; ++x) {
    out[x] = mix(in[columns_[x].first], in[columns_[x].second], columns_[x].weight);
  }
  return slot.pixels.data();
}

void FrameScaler::prepare(QSize from, QSize to) {
  if (from == from_ && to == to_) {
    return;
  }
  from_ = from;
  to_ = to;
  columns_ = taps(from_.width(), to_.width());
  rows_ = taps(from_.height(), to_.height());
  // The columns whose two neighbours sit side by side, read as one pair; the last ones,
  // clamped at the right edge, are not.
  pairedColumns_ = 0;
  while (pairedColumns_ < columns_.size() &&
         columns_[pairedColumns_].second == columns_[pairedColumns_].first + 1) {
    ++pairedColumns_;
  }
  columnWeights_.resize(columns_.size());
  columnFirsts_.resize(columns_.size());
  for (std::size_t x = 0; x < columns_.size(); ++x) {
    columnFirsts_[x] = columns_[x].first;
    const auto w = static_cast<std::uint16_t>(columns_[x].weight);
    const auto v = static_cast<std::uint16_t>(256 - columns_[x].weight);
    columnWeights_[x] = {v, v, v, v, w, w, w, w};
  }
  for (widenedRow& kept : widened_) {
    kept.pixels.resize(static_cast<std::size_t>(to_.width()));
  }
}

void FrameScaler::Scale(const QImage& from, QImage& into) {
  if (into.isNull() || into.format() != QImage::Format_RGB32) {
    return;
  }
  ScalePart(from, into.size(), into.rect(), into.bits(), into.bytesPerLine());
}

void FrameScaler::ScalePart(const QImage& from, QSize to, QRect part, uchar* rowsAt,
                            qsizetype stride) {
  part &= QRect(QPoint(0, 0), to);
  if (from.isNull() || from.format() != QImage::Format_RGB32 || part.isEmpty() ||
      rowsAt == nullptr) {
    return;
  }
  prepare(from.size(), to);
  for (widenedRow& kept : widened_) {
    kept.source = -1;  // a new picture, or the same one anew
  }
  // Each source row is widened once, then every output row mixes the two widened rows
  // around it.
  const int left = part.left();
  const int right = part.right() + 1;
  const auto width = static_cast<std::size_t>(right - left);
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const tap& row = rows_[static_cast<std::size_t>(y)];
    const std::uint32_t* above = widened(from, row.first, left, right);
    const std::uint32_t* below = widened(from, row.second, left, right);
    mixRows(above + left, below + left, reinterpret_cast<std::uint32_t*>(rowsAt), width,
            row.weight);
    rowsAt += stride;
  }
}

}  // namespace reelcraft::ui
