#pragma once

// Number helpers: parsing decimal values, frame-rate fractions and aspect ratios, ratio
// arithmetic and the label of a channel count. Pure functions, safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace reelcraft::utils {

// Trimmed decimal float ("+1.5e3", "-.5"); "inf", "nan", hexadecimal forms and trailing text
// are syntax errors, overflow is a range error, underflow gives 0.
Expected<double> ParseFloat(std::string_view text);
// Trimmed, optionally signed base-10 64-bit integer; "empty" for blank text.
Expected<std::int64_t> ParseInt(std::string_view text);
// "30000/1001" -> 29.97; 0 for anything unparsable or a zero denominator.
double ParseFraction(std::string_view text);
// "16:9" -> 1.777…; 0 for "Source" and anything unparsable. The two sides are not trimmed.
double ParseAspectValue(std::string_view text);
double AspectRatioFloat(std::int64_t width, std::int64_t height);
// |a - b| / |b| <= tolerance (relative to b); false when either is 0.
bool RatiosApproxEqual(double a, double b, double tolerance);
std::int64_t GCD(std::int64_t a, std::int64_t b);
std::pair<std::int64_t, std::int64_t> SimplifyRatio(std::int64_t width, std::int64_t height);
std::int64_t MaxInt(std::int64_t a, std::int64_t b);
// "Mono", "Stereo", "5.1", "7.1", else "<n> ch"; empty for no channels.
std::string ChannelLabel(std::int64_t channels);
// Bytes with binary units: "512 B", "1.5 KiB", "1.2 GiB".
std::string FormatBinarySize(double bytes);

}  // namespace reelcraft::utils
