#pragma once

// Small pure helpers shared across the application: colours, numbers, frame-rate fractions,
// aspect ratios, channel labels, pixel copies and the lookup of the application icon.
// None keeps state; all are safe to call from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace reelcraft::utils {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const Color&) const = default;
};

// "#0b0f1a" or "0B0F1A" -> colour with alpha 255; "want 6 digits, got %q" for a wrong length.
Expected<Color> ParseHexColor(std::string_view text);
// ParseHexColor, or "invalid color %q: %v" on standard error and exit status 1.
Color MustHex(std::string_view text);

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
// The first text that is not blank, untrimmed; "--" when there is none.
std::string FirstNonEmpty(const std::vector<std::string>& texts);
std::int64_t MaxInt(std::int64_t a, std::int64_t b);
std::string ChannelLabel(std::int64_t channels);
// Packs RGB pixels into RGBA with alpha 255, stopping at the shorter buffer.
void CopyRGBToRGBA(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src);

// The application icon: its file's base name and whole content.
struct IconResource {
  std::string name;
  std::string content;
};
// LoadIconFrom(AppIconCandidates()).
std::optional<IconResource> LoadAppIcon();
// assets/logo/RC_Icon.svg relative to the working directory, then below the directory of the
// running executable when that can be found.
std::vector<std::filesystem::path> AppIconCandidates();
// The first candidate that exists and can be read; every unreadable one is logged under [UI]
// as "failed to load icon <path>: <reason>" and skipped. nullopt when none gives an icon.
std::optional<IconResource> LoadIconFrom(const std::vector<std::filesystem::path>& candidates);

// Trims ASCII white space at both ends.
std::string_view TrimSpace(std::string_view text);
// Lower-cases ASCII letters; other bytes are kept.
std::string ToLower(std::string_view text);

// A text in double quotes with backslash escapes (the "%q" form of log lines and messages):
// \a \b \f \n \r \t \v \\ \"; printable UTF-8 kept as is; other ASCII controls and invalid
// UTF-8 bytes as \xHH; other non-printable code points as \uXXXX or \UXXXXXXXX.
std::string Quote(std::string_view text);
// A list of texts as "[a b c]" (the "%v" form of a list).
std::string ListText(const std::vector<std::string>& items);

}  // namespace reelcraft::utils
