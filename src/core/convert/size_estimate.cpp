/*
 * Turns the current settings, the source and an optional earlier snippet into a size guess for
 * display. estimatedSizeText asks estimatedBytes, which tries the configured bit rates first and
 * falls back to the snippet. A snippet counts only if its stored key equals the one
 * snippetSettingsKey builds now, so both keys must come from that function.
 */
#include "core/convert/size_estimate.h"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/convert/convert_args.h"
#include "core/numbers.h"

namespace reelcraft {

// A setting that starts to influence the snippet's command must join this list, or an outdated
// snippet would still match.
std::string snippetSettingsKey(const convertConfig& s) {
  // The snippet's command reads exactly these (its preset is fixed, its container MP4).
  const std::array<const std::string*, 13> fields = {
      &s.VideoCodec,     &s.HardwareAccel, &s.CRF,           &s.Quality,          &s.PixelFormat,
      &s.AudioCodec,     &s.AudioBitrate,  &s.AudioChannels, &s.TargetResolution, &s.OutputAspect,
      &s.AspectHandling, &s.FrameRate,     &s.CoverArtPath};
  std::string key;
  for (const std::string* field : fields) {
    // Without the separator, neighbouring values "1", "23" and "12", "3" would both give "123".
    key += *field;
    key += '\x1f';  // a unit separator no setting holds
  }
  return key;
}

std::optional<double> parseBitRate(std::string_view rate) {
  double value = 0;
  const auto [end, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
  // from_chars also accepts "inf" and "nan", hence the finite check.
  if (ec != std::errc() || end == rate.data() || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  // What follows the number must be exactly one known suffix: "5M" gives 5000000, while "5Mb" and
  // "5m" give none.
  const std::string_view unit(end, static_cast<std::size_t>(rate.data() + rate.size() - end));
  if (unit.empty()) {
    return value;
  }
  if (unit == "k" || unit == "K") {
    return value * 1e3;
  }
  if (unit == "M") {
    return value * 1e6;
  }
  if (unit == "G") {
    return value * 1e9;
  }
  return std::nullopt;
}

std::optional<double> estimatedBytes(const convertConfig& settings, const videoSource& source,
                                     const std::optional<snippetSample>& snippet) {
  const double duration = source.Duration;
  // Written as a negation so that a NaN duration is refused too.
  if (!(duration > 0)) {
    return std::nullopt;
  }
  // A bit-rate mode (not CRF, whose size only a snippet tells) fixes the rate.
  const settingChoice* mode = findChoice(bitrateModeChoices(), settings.BitrateMode);
  if (mode != nullptr && mode->ffmpeg != kCRFOption) {
    // An unreadable video rate falls through to the snippet, whereas an unreadable audio rate
    // merely counts as 0. With 5000k and 192k over 60 seconds: 5192000 * 60 / 8 = 38940000 bytes.
    if (const std::optional<double> video = parseBitRate(settings.VideoBitrate)) {
      const double audio = parseBitRate(settings.AudioBitrate).value_or(0);
      return (*video + audio) * duration / 8;
    }
  }
  if (snippet && snippet->sourcePath == source.Path &&
      snippet->settingsKey == snippetSettingsKey(settings) && snippet->seconds > 0 &&
      snippet->bytes > 0 &&
      (snippet->reEncoded ||
       determineVideoCodec(settings.VideoCodec, settings.HardwareAccel) == "copy")) {
    // 4000000 bytes from 20 seconds become 120000000 for a 600-second source.
    return static_cast<double>(snippet->bytes) * duration / snippet->seconds;
  }
  return std::nullopt;
}

std::string estimatedSizeText(const convertConfig& settings, const videoSource* source,
                              const std::optional<snippetSample>& snippet) {
  if (source == nullptr || !(source->Duration > 0)) {
    return {};
  }
  if (const std::optional<double> bytes = estimatedBytes(settings, *source, snippet)) {
    return "Estimated size: ~" + utils::FormatBinarySize(*bytes);
  }
  return "Estimated size: make a snippet to estimate";
}

}  // namespace reelcraft
