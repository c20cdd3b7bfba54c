#pragma once

// The ffmpeg video filters that bring a picture to a target display aspect ratio, and the
// test that decides whether they are needed. Pure functions, safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace reelcraft {

// The aspect test: both ratios known (> 0) and more than 1 % apart, relative to the source.
bool aspectsDiffer(double sourceRatio, double targetRatio);

// The ratio as it appears inside filter expressions: "%.6f" (1.777778 for 16:9).
std::string aspectRatioText(double ratio);

// The filter for `mode` (case-insensitive: "Crop"/"Auto" crop, "Stretch", "Blur Fill",
// anything else pads) followed by "setsar=1"; empty when the ratio is not a usable number.
//
// All modes but Crop produce the pad canvas W×H, W = trunc(max(iw,ih*R)/2)*2 and
// H = trunc(max(ih,iw/R)/2)*2: one side keeps the source's size, the other grows to R.
std::vector<std::string> aspectFilters(std::string_view mode, double targetRatio);

}  // namespace reelcraft
