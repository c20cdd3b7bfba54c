#include "core/convert/ratio_filters.h"

#include <cmath>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/convert/setting_choices.h"
#include "core/numbers.h"
#include "core/text.h"

namespace reelcraft {

bool aspectsDiffer(double sourceRatio, double targetRatio) {
  return sourceRatio > 0 && targetRatio > 0 &&
         !utils::RatiosApproxEqual(targetRatio, sourceRatio, 0.01);
}

std::string aspectRatioText(double ratio) {
  return fmt::sprintf("%.6f", ratio);
}

namespace {

std::string cropFilter(const std::string& r) {
  return fmt::format(
      "crop=w='trunc(if(gt(a,{0}),ih*{0},iw)/2)*2':h='trunc(if(gt(a,{0}),ih,iw/{0})/2)*2':"
      "x='(iw-out_w)/2':y='(ih-out_h)/2'",
      r);
}

std::string padFilter(const std::string& r) {
  return fmt::format(
      "pad=w='trunc(max(iw,ih*{0})/2)*2':h='trunc(max(ih,iw/{0})/2)*2':"
      "x='(ow-iw)/2':y='(oh-ih)/2':color=black",
      r);
}

// One scale to the pad canvas, proportions ignored: the side that already fits keeps its
// size and the other is stretched until the frame's ratio is R.
std::string stretchFilter(const std::string& r) {
  return fmt::format("scale=w='trunc(max(iw,ih*{0})/2)*2':h='trunc(max(ih,iw/{0})/2)*2'", r);
}

// The background copy is enlarged (proportions kept) until it covers the pad canvas, then
// laid centred onto a canvas of exactly W×H made by padding a second copy; overlay clips
// whatever sticks out. A crop filter could not do this exactly: after the enlargement it no
// longer knows the source's size, and rounding R to six digits would make it miss W or H by
// a pixel or two. The canvas is blurred, and the unscaled picture goes on top, centred.
std::string blurFillFilter(const std::string& r) {
  const std::string w = fmt::format("trunc(max(iw,ih*{0})/2)*2", r);
  const std::string h = fmt::format("trunc(max(ih,iw/{0})/2)*2", r);
  return fmt::format(
      "split[bg][fg];"
      "[bg]split[bgcanvas][bgsource];"
      "[bgcanvas]pad=w='{0}':h='{1}'[canvas];"
      "[bgsource]scale=w='{0}':h='{1}':force_original_aspect_ratio=increase[enlarged];"
      "[canvas][enlarged]overlay=(W-w)/2:(H-h)/2,boxblur=20:5[blurred];"
      "[blurred][fg]overlay=(W-w)/2:(H-h)/2",
      w, h);
}

// The filter of the aspect handling named `mode` in any case; an unknown one pads.
std::string_view aspectFilterKind(std::string_view mode) {
  const std::string wanted = utils::ToLower(mode);
  for (const settingChoice& row : aspectHandlingChoices()) {
    if (utils::ToLower(row.value) == wanted) {
      return row.ffmpeg;
    }
  }
  return "pad";
}

}  // namespace

std::vector<std::string> aspectFilters(std::string_view mode, double targetRatio) {
  if (!(targetRatio > 0) || !std::isfinite(targetRatio)) {
    return {};
  }
  const std::string r = aspectRatioText(targetRatio);
  if (r == "0.000000") {
    return {};  // a ratio this small would divide by zero
  }

  const std::string_view kind = aspectFilterKind(mode);
  std::string filter;
  if (kind == "crop") {
    filter = cropFilter(r);
  } else if (kind == "scale") {
    filter = stretchFilter(r);
  } else if (kind == "boxblur") {
    filter = blurFillFilter(r);
  } else {
    filter = padFilter(r);
  }
  return {filter, "setsar=1"};
}

}  // namespace reelcraft
