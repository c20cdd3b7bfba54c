#include "core/convert/setting_choices.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/ratio_filters.h"

namespace reelcraft {
namespace {

struct namedTable {
  const char* name;
  settingChoices (*choices)();
};

const std::vector<namedTable>& tables() {
  static const std::vector<namedTable> all = {
      {"format", formatChoices},
      {"quality", qualityChoices},
      {"videoCodec", videoCodecChoices},
      {"encoderPreset", encoderPresetChoices},
      {"bitrateMode", bitrateModeChoices},
      {"targetResolution", targetResolutionChoices},
      {"frameRate", frameRateChoices},
      {"pixelFormat", pixelFormatChoices},
      {"hardwareAccel", hardwareAccelChoices},
      {"audioCodec", audioCodecChoices},
      {"audioBitrate", audioBitrateChoices},
      {"audioChannels", audioChannelsChoices},
      {"targetAspect", targetAspectChoices},
      {"dvdAspect", dvdAspectChoices},
      {"aspectHandling", aspectHandlingChoices},
  };
  return all;
}

// A drop-down selects by value: two rows with one value, or one without a label, could never
// be told apart or seen.
TEST(SettingChoicesTest, EveryTableHasDistinctValuesAndLabels) {
  for (const namedTable& t : tables()) {
    SCOPED_TRACE(t.name);
    std::set<std::string_view> values;
    ASSERT_FALSE(t.choices().empty());
    for (const settingChoice& c : t.choices()) {
      EXPECT_FALSE(c.label.empty());
      EXPECT_TRUE(values.insert(c.value).second) << c.value;
      EXPECT_EQ(findChoice(t.choices(), c.value), &c);
    }
    EXPECT_EQ(findChoice(t.choices(), "no such choice"), nullptr);
    EXPECT_EQ(ffmpegFor(t.choices(), "no such choice", "fallback"), "fallback");
  }
}

// The start settings are choices of their tables, so the first build shows every one.
TEST(SettingChoicesTest, TheStartSettingsAreAmongTheChoices) {
  const convertConfig s = startConvertConfig();
  const std::vector<std::pair<settingChoices, std::string>> fields = {
      {formatChoices(), s.SelectedFormat.Label}, {qualityChoices(), s.Quality},
      {videoCodecChoices(), s.VideoCodec},       {encoderPresetChoices(), s.EncoderPreset},
      {bitrateModeChoices(), s.BitrateMode},     {targetResolutionChoices(), s.TargetResolution},
      {frameRateChoices(), s.FrameRate},         {pixelFormatChoices(), s.PixelFormat},
      {hardwareAccelChoices(), s.HardwareAccel}, {audioCodecChoices(), s.AudioCodec},
      {audioBitrateChoices(), s.AudioBitrate},   {audioChannelsChoices(), s.AudioChannels},
      {targetAspectChoices(), s.OutputAspect},   {aspectHandlingChoices(), s.AspectHandling},
  };
  for (const auto& [choices, value] : fields) {
    EXPECT_NE(findChoice(choices, value), nullptr) << value;
  }
  // The DVD presets store their resolutions as choices too (PAL's "25" is no frame-rate one).
  EXPECT_NE(findChoice(targetResolutionChoices(), dvdPresets().NTSC.TargetResolution), nullptr);
  EXPECT_NE(findChoice(targetResolutionChoices(), dvdPresets().PAL.TargetResolution), nullptr);
  EXPECT_NE(findChoice(frameRateChoices(), dvdPresets().NTSC.FrameRate), nullptr);
}

// Every hardware encoder belongs to a hardware and a codec family the form offers, and the
// builder picks it for exactly that pair.
TEST(SettingChoicesTest, HardwareEncodersNameOfferedFamilies) {
  for (const hardwareEncoder& row : hardwareEncoders()) {
    SCOPED_TRACE(std::string(row.encoder));
    const settingChoice* accel = findChoice(hardwareAccelChoices(), row.hardwareAccel);
    ASSERT_NE(accel, nullptr);
    EXPECT_FALSE(accel->ffmpeg.empty());
    EXPECT_NE(findChoice(videoCodecChoices(), row.videoCodec), nullptr);
    EXPECT_EQ(determineVideoCodec(row.videoCodec, row.hardwareAccel), row.encoder);
    EXPECT_EQ(determineVideoCodec(row.videoCodec, "none"),
              ffmpegFor(videoCodecChoices(), row.videoCodec, {}));
  }
  EXPECT_EQ(bitrateModeChoices().front().ffmpeg, kCRFOption);
}

// Each aspect handling makes its own filter, named by the table, in any case of its name.
TEST(SettingChoicesTest, EachAspectHandlingMakesTheFilterItNames) {
  for (const settingChoice& c : aspectHandlingChoices()) {
    SCOPED_TRACE(std::string(c.value));
    const std::string filter = aspectFilters(c.value, 16.0 / 9).front();
    EXPECT_TRUE(filter.starts_with(std::string(c.ffmpeg) + "=") ||
                filter.find("," + std::string(c.ffmpeg) + "=") != std::string::npos)
        << filter;
    std::string upper(c.value);
    for (char& ch : upper) {
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    EXPECT_EQ(aspectFilters(upper, 16.0 / 9).front(), filter);
  }
}

}  // namespace
}  // namespace reelcraft
