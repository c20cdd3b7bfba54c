/*
 * Pins the exact filter text that aspectFilters returns for each handling mode, and the two
 * helpers beside it: aspectsDiffer, which compares two ratios, and aspectRatioText, which prints
 * one. The expected 4:3 strings are written out in full, so a changed rounding, quote or filter
 * order fails here. A usable ratio gives two filters, the mode's own and then setsar=1; an
 * unusable one gives an empty list.
 */
#include "core/convert/ratio_filters.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft {
namespace {

// trunc(x/2)*2 keeps both sides even. A 720x1280 source is narrower than 4:3, so it keeps its
// width and loses height: 720/1.333333 gives 540.
const std::string kCrop43 =
    "crop=w='trunc(if(gt(a,1.333333),ih*1.333333,iw)/2)*2':"
    "h='trunc(if(gt(a,1.333333),ih,iw/1.333333)/2)*2':x='(iw-out_w)/2':y='(ih-out_h)/2'";
// Grows one side only: 720x1280 becomes 1706x1280, with the picture 493 pixels from the left.
const std::string kPad43 =
    "pad=w='trunc(max(iw,ih*1.333333)/2)*2':h='trunc(max(ih,iw/1.333333)/2)*2':"
    "x='(ow-iw)/2':y='(oh-ih)/2':color=black";
const std::string kStretch43 =
    "scale=w='trunc(max(iw,ih*1.333333)/2)*2':h='trunc(max(ih,iw/1.333333)/2)*2'";
// The enlarged copy covers the padded canvas, which as the overlay's first input fixes the frame
// size and cuts off the overhang. Only this background is blurred; the untouched picture goes on
// top.
const std::string kBlurFill43 =
    "split[bg][fg];"
    "[bg]split[bgcanvas][bgsource];"
    "[bgcanvas]pad=w='trunc(max(iw,ih*1.333333)/2)*2':h='trunc(max(ih,iw/1.333333)/2)*2'[canvas];"
    "[bgsource]scale=w='trunc(max(iw,ih*1.333333)/2)*2':h='trunc(max(ih,iw/1.333333)/2)*2':"
    "force_original_aspect_ratio=increase[enlarged];"
    "[canvas][enlarged]overlay=(W-w)/2:(H-h)/2,boxblur=20:5[blurred];"
    "[blurred][fg]overlay=(W-w)/2:(H-h)/2";

// The difference is divided by the source ratio, and zero or negative ratios never differ.
TEST(AspectTestTest, RelativeToTheSourceWithOnePercentTolerance) {
  const double hd = 1920.0 / 1080.0;
  const struct {
    double source;
    double target;
    bool differ;
  } cases[] = {
      {hd, 16.0 / 9.0, false}, {hd, 1.77, false},  // 0.44 %
      {hd, 1.8, true},                             // 1.25 %
      {hd, 4.0 / 3.0, true},   {100, 101, false},  // exactly 1 % counts as equal
      {100, 99, false},        {100, 101.001, true}, {hd, 0, false},
      {0, 4.0 / 3.0, false},   {hd, -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aspectsDiffer(c.source, c.target), c.differ) << c.source << " vs " << c.target;
  }
}

TEST(AspectRatioTextTest, SixDecimals) {
  EXPECT_EQ(aspectRatioText(16.0 / 9.0), "1.777778");
  EXPECT_EQ(aspectRatioText(4.0 / 3.0), "1.333333");
  EXPECT_EQ(aspectRatioText(1.0), "1.000000");
  EXPECT_EQ(aspectRatioText(9.0 / 16.0), "0.562500");
  EXPECT_EQ(aspectRatioText(21.0 / 9.0), "2.333333");
}

TEST(AspectFiltersTest, ModeChoosesTheFilterThenSquarePixels) {
  const struct {
    const char* mode;
    const std::string* filter;
  } cases[] = {
      {"Crop", &kCrop43},
      {"crop", &kCrop43},
      {"Auto", &kCrop43},
      {"AUTO", &kCrop43},
      {"Letterbox", &kPad43},
      {"Pillarbox", &kPad43},
      {"", &kPad43},
      {"anything", &kPad43},
      {"Stretch", &kStretch43},
      {"stretch", &kStretch43},
      {"Blur Fill", &kBlurFill43},
      {"blur fill", &kBlurFill43},
      {"BlurFill", &kPad43},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aspectFilters(c.mode, 4.0 / 3.0), (std::vector<std::string>{*c.filter, "setsar=1"}))
        << '"' << c.mode << '"';
  }
}

TEST(AspectFiltersTest, EveryPlaceCarriesTheSameRatioText) {
  const std::vector<std::string> f = aspectFilters("Letterbox", 21.0 / 9.0);
  ASSERT_EQ(f.size(), 2U);
  EXPECT_EQ(f[0],
            "pad=w='trunc(max(iw,ih*2.333333)/2)*2':h='trunc(max(ih,iw/2.333333)/2)*2':"
            "x='(ow-iw)/2':y='(oh-ih)/2':color=black");
}

TEST(AspectFiltersTest, NoUsableRatioGivesNothing) {
  // 1e-9 is positive, but six decimals would write it as 0.000000, a zero divisor in the
  // expressions.
  for (double ratio : {0.0, -1.3, std::nan(""), std::numeric_limits<double>::infinity(), 1e-9}) {
    EXPECT_TRUE(aspectFilters("Crop", ratio).empty()) << ratio;
  }
}

}  // namespace
}  // namespace reelcraft
