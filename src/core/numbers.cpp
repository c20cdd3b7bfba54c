#include "core/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <locale.h>

#include <fmt/format.h>

#include "core/text.h"

namespace reelcraft::utils {
namespace {

Error syntaxError(std::string_view text) {
  return Error{"parsing " + Quote(text) + ": invalid syntax"};
}

Error rangeError(std::string_view text) {
  return Error{"parsing " + Quote(text) + ": value out of range"};
}

// A leading "+" is allowed as the only sign; std::from_chars knows only "-".
std::string_view dropPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

// from_chars reports underflow and overflow alike. strtod in the "C" locale tells them apart:
// an underflow becomes zero (or a subnormal), an overflow becomes HUGE_VAL.
bool overflows(std::string_view number) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(number);
  const double value = ::strtod_l(copy.c_str(), nullptr, cLocale);
  return std::isinf(value);
}

// Decimal floats only, without white space: application values are durations, rates and
// sizes, so "inf" and "nan" are refused along with hexadecimal forms.
Expected<double> parseDecimal(std::string_view text) {
  const std::string_view number = dropPlus(text);
  const char* first = number.data();
  const char* last = first + number.size();
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument || end != last) {
    return syntaxError(text);
  }
  if (ec == std::errc::result_out_of_range) {
    if (overflows(number)) {
      return rangeError(text);
    }
    return number.front() == '-' ? -0.0 : 0.0;
  }
  if (!std::isfinite(value)) {
    return syntaxError(text);
  }
  return value;
}

// A finite quotient, or 0 (the application's "unknown") when the inputs do not give one.
double quotientOrZero(std::string_view numerator, std::string_view denominator) {
  const Expected<double> a = parseDecimal(numerator);
  const Expected<double> b = parseDecimal(denominator);
  if (!a || !b || *b == 0) {
    return 0;
  }
  const double result = *a / *b;
  return std::isfinite(result) ? result : 0;
}

// -x with two's-complement wrap-around, so that the lowest value maps to itself.
std::int64_t wrappingNegate(std::int64_t x) {
  return static_cast<std::int64_t>(std::uint64_t{0} - static_cast<std::uint64_t>(x));
}

}  // namespace

Expected<double> ParseFloat(std::string_view text) {
  return parseDecimal(TrimSpace(text));
}

Expected<std::int64_t> ParseInt(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  if (trimmed.empty()) {
    return Error{"empty"};
  }
  const std::string_view number = dropPlus(trimmed);
  const char* first = number.data();
  const char* last = first + number.size();
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, 10);
  if (ec == std::errc::invalid_argument || end != last) {
    return syntaxError(trimmed);
  }
  if (ec == std::errc::result_out_of_range) {
    return rangeError(trimmed);
  }
  return value;
}

double ParseFraction(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  if (trimmed.empty() || trimmed == "0") {
    return 0;
  }
  const std::size_t slash = trimmed.find('/');
  if (slash == std::string_view::npos) {
    const Expected<double> value = parseDecimal(trimmed);
    return value ? *value : 0;
  }
  const std::string_view rest = trimmed.substr(slash + 1);
  // Anything after a second "/" is ignored.
  return quotientOrZero(trimmed.substr(0, slash), rest.substr(0, rest.find('/')));
}

double ParseAspectValue(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  if (trimmed == "1:1") {
    return 1;
  }
  if (trimmed == "4:3") {
    return 4.0 / 3.0;
  }
  if (trimmed == "16:9") {
    return 16.0 / 9.0;
  }
  if (trimmed == "21:9") {
    return 21.0 / 9.0;
  }
  if (trimmed == "9:16") {
    return 0.5625;
  }
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos || trimmed.find(':', colon + 1) != std::string_view::npos) {
    return 0;
  }
  return quotientOrZero(trimmed.substr(0, colon), trimmed.substr(colon + 1));
}

double AspectRatioFloat(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  return static_cast<double>(width) / static_cast<double>(height);
}

bool RatiosApproxEqual(double a, double b, double tolerance) {
  if (a == 0 || b == 0) {
    return false;
  }
  // Relative to the magnitude of b, so that a negative b does not make every pair "equal".
  return std::fabs(a - b) / std::fabs(b) <= tolerance;
}

std::int64_t GCD(std::int64_t a, std::int64_t b) {
  while (b != 0) {
    // The lowest value modulo -1 overflows in C++; its remainder is 0.
    const std::int64_t remainder = b == -1 ? 0 : a % b;
    a = b;
    b = remainder;
  }
  return a;
}

std::pair<std::int64_t, std::int64_t> SimplifyRatio(std::int64_t width, std::int64_t height) {
  std::int64_t divisor = GCD(width, height);
  if (divisor == 0) {
    divisor = 1;
  }
  if (divisor == -1) {
    return {wrappingNegate(width), wrappingNegate(height)};
  }
  return {width / divisor, height / divisor};
}

std::int64_t MaxInt(std::int64_t a, std::int64_t b) {
  return a > b ? a : b;
}

std::string ChannelLabel(std::int64_t channels) {
  switch (channels) {
    case 1:
      return "Mono";
    case 2:
      return "Stereo";
    case 6:
      return "5.1";
    case 8:
      return "7.1";
    default:
      break;
  }
  if (channels <= 0) {
    return "";
  }
  return fmt::format("{} ch", channels);
}

std::string FormatBinarySize(double bytes) {
  if (bytes < 1024) {
    return fmt::format("{:.0f} B", std::max(0.0, bytes));
  }
  static constexpr std::array<const char*, 4> units = {"KiB", "MiB", "GiB", "TiB"};
  double value = bytes / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, units[unit]);
}

}  // namespace reelcraft::utils
