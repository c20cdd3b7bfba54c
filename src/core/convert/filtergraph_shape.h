#pragma once

// What a video filter graph of ours does to the frame: its output size for a given input size,
// and the frame rate it sets, worked out from the graph text alone. It understands the filters
// the argument builders write (scale, crop, pad, split, overlay, fps, and the ones that keep
// the size) and the expression language their sizes are written in (iw, ih, a, numbers,
// + - * /, trunc, floor, ceil, round, abs, min, max, if, gt, lt, gte, lte, eq), following
// ffmpeg's rules for negative scale sizes and force_original_aspect_ratio.
//
// Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reelcraft {

struct frameShape {
  std::int64_t Width = 0;  // 0: unknown
  std::int64_t Height = 0;
  std::string FrameRate;      // the last "fps=" value, as written; empty when none is set
  bool Deinterlaced = false;  // a yadif step
};

// Evaluates one size expression with iw, ih and a = iw/ih; nullopt for what it cannot read.
std::optional<double> evalSizeExpression(std::string_view expr, double iw, double ih);

// The shape of the graph's (single, unlabelled) output for an input of width×height. A size
// it cannot work out (an unreadable expression, an unknown input size) comes back as 0×0;
// filters it does not know are taken to keep the size.
frameShape filterGraphShape(std::string_view graph, std::int64_t width, std::int64_t height);

}  // namespace reelcraft
