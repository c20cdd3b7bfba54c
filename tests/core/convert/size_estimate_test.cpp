// The output size estimate: bit-rate arithmetic, the snippet's scaling and its matching rules,
// and one real snippet against the real full conversion it predicts.

#include "core/convert/size_estimate.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/convert/direct_run.h"
#include "core/convert/snippet_args.h"
#include "core/convert/snippet_run.h"
#include "core/media/probe.h"
#include "core/numbers.h"
#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Bit rates count in thousands (5000k is 5 000 000), while sizes count in steps of 1024 (1536
// bytes are 1.5 KiB).
TEST(SizeEstimateTest, RatesAndUnits) {
  EXPECT_EQ(parseBitRate("5000k"), 5e6);
  EXPECT_EQ(parseBitRate("2.5M"), 2.5e6);
  EXPECT_EQ(parseBitRate("800000"), 8e5);
  // Zero and negative rates are refused along with unreadable text, so a caller gets either a
  // positive rate or nothing.
  for (const char* bad : {"", "fast", "k", "-5k", "5x", "0"}) {
    EXPECT_EQ(parseBitRate(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(utils::FormatBinarySize(0), "0 B");
  EXPECT_EQ(utils::FormatBinarySize(1023), "1023 B");
  EXPECT_EQ(utils::FormatBinarySize(1536), "1.5 KiB");
  EXPECT_EQ(utils::FormatBinarySize(1.2 * 1024 * 1024 * 1024), "1.2 GiB");
}

TEST(SizeEstimateTest, WhatEachModeAndSnippetTells) {
  videoSource src;
  src.Path = "/v/clip.mp4";
  src.Duration = 60;
  convertConfig cbr = startConvertConfig();
  cbr.BitrateMode = "CBR";
  cbr.VideoBitrate = "5000k";
  cbr.AudioBitrate = "192k";
  // (5000k + 192k) over 60 s: 38 940 000 bytes.
  EXPECT_EQ(estimatedSizeText(cbr, &src, std::nullopt), "Estimated size: ~37.1 MiB");

  // The start settings fix no bit rate, so without a sample there is nothing to calculate from and
  // the text asks for a snippet.
  convertConfig crf = startConvertConfig();
  EXPECT_EQ(estimatedSizeText(crf, &src, std::nullopt),
            "Estimated size: make a snippet to estimate");
  // A usable sample: 2 MiB written for 20 s scales to 6 MiB over the 60 s source.
  const snippetSample made{.sourcePath = src.Path,
                           .settingsKey = snippetSettingsKey(crf),
                           .bytes = 2 * 1024 * 1024,
                           .seconds = 20,
                           .reEncoded = true};
  EXPECT_EQ(estimatedSizeText(crf, &src, made), "Estimated size: ~6.0 MiB");

  // Each row spoils one field of the usable sample and leaves the others intact, so a row that
  // fails points to the one rule that was lost.
  const struct {
    const char* name;
    snippetSample sample;
  } unusable[] = {
      {"another source", {"/v/other.mp4", made.settingsKey, made.bytes, 20, true}},
      {"other settings", {src.Path, snippetSettingsKey(cbr) + "x", made.bytes, 20, true}},
      {"a stream copy", {src.Path, made.settingsKey, made.bytes, 20, false}},
      {"nothing written", {src.Path, made.settingsKey, 0, 20, true}},
  };
  for (const auto& c : unusable) {
    EXPECT_EQ(estimatedSizeText(crf, &src, c.sample), "Estimated size: make a snippet to estimate")
        << c.name;
  }
  // A bit rate that means nothing falls back on the snippet; no source, no line.
  cbr.VideoBitrate = "fast";
  EXPECT_EQ(estimatedSizeText(cbr, &src, std::nullopt),
            "Estimated size: make a snippet to estimate");
  // The sample fits here, yet without a source the text is empty and not the request for a
  // snippet.
  EXPECT_EQ(estimatedSizeText(crf, nullptr, made), "");
}

// The estimate from a real re-encoded snippet lands within a quarter of the real conversion.
TEST(SizeEstimateTest, ASnippetPredictsTheFullConversion) {
  testing::TempDir dir;
  testing::MediaFixture spec;
  spec.width = 640;
  spec.height = 360;
  spec.duration = 60;
  spec.fps = 30;
  // At 60 s the clip is three times the snippet's length, so the estimate really has to scale.
  const fs::path clip = testing::MakeMediaFixture(dir.path(), "long clip.mp4", spec);
  Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source.ok()) << source.error().message;

  convertConfig settings = startConvertConfig();
  settings.OutputBase = "full";
  settings.FrameRate = "24";  // a filter: the snippet encodes with the settings
  const snippetCommand command = buildSnippetCommand(*source, settings, 1);
  // A stream copy would be turned down as a sample, and the estimate below would be empty.
  ASSERT_TRUE(command.ReEncode);
  const snippetOutcome made = runSnippet(command);
  ASSERT_EQ(made.kind, snippetOutcome::Kind::Saved) << made.Error;
  Expected<videoSource> snippet = probeVideo(made.OutputPath);
  ASSERT_TRUE(snippet.ok()) << snippet.error().message;
  // The key comes from the very settings passed to estimatedBytes, since a sample made under other
  // settings is not used. The length is the one probed from the written file, not the nominal 20
  // s, so a slightly short or long excerpt does not skew the scaling.
  const snippetSample sample{.sourcePath = source->Path,
                             .settingsKey = snippetSettingsKey(settings),
                             .bytes = static_cast<std::int64_t>(fs::file_size(made.OutputPath)),
                             .seconds = snippet->Duration,
                             .reEncoded = true};
  const std::optional<double> estimate = estimatedBytes(settings, *source, sample);
  ASSERT_TRUE(estimate.has_value());

  // The full conversion uses the same settings and source, which leaves the choice of excerpt as
  // the main cause of any gap.
  const process::Result converted = process::Run(
      {.argv = directConvertCommand(settings, *source), .output = process::Output::Discard});
  ASSERT_TRUE(converted.ok()) << converted.error;
  const auto real = static_cast<double>(fs::file_size(settings.OutputPath(source->Path)));
  // Dividing by the real size makes the tolerance relative: 0.75 to 1.25 times the real file
  // passes.
  EXPECT_NEAR(*estimate / real, 1.0, 0.25) << "estimate " << *estimate << " real " << real;
}

}  // namespace
}  // namespace reelcraft
