/*
 * Pins down how config values store, report and compare what they hold. One test builds values
 * from several C++ types and puts every accessor to each of them, the next reads a map by key with
 * matching and mismatching kinds, and the last tells shared entries from equal ones. Together they
 * fix the rule that integers and reals never stand in for each other, so a reader must ask for the
 * kind that was stored.
 */
#include "core/queue/config_value.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::queue {
namespace {

using Kind = ConfigValue::Kind;

// Each value keeps the kind it was made with, and only the accessor of that kind answers.
TEST(ConfigValueTest, KindsAreKeptAndOnlyTheirOwnAccessorAnswers) {
  const formatOption mp4{"MP4 (H.264)", ".mp4", "H.264"};
  struct Case {
    const char* name;
    ConfigValue value;
    Kind kind;
  };
  // The literal cases guard overload choice: C++ ranks the built-in conversion from const char* to
  // bool above the user-defined one to std::string, so without a constructor suited to literals
  // "H.264" would be stored as true.
  const std::vector<Case> cases = {
      {"string literal", ConfigValue("H.264"), Kind::Text},
      {"empty literal", ConfigValue(""), Kind::Text},
      {"std::string", ConfigValue(std::string("/in.mkv")), Kind::Text},
      {"bool", ConfigValue(true), Kind::Bool},
      {"int", ConfigValue(1920), Kind::Int},
      {"int64", ConfigValue(std::int64_t{1} << 40), Kind::Int},
      {"unsigned", ConfigValue(7u), Kind::Int},
      {"double", ConfigValue(12.5), Kind::Real},
      {"whole double", ConfigValue(1080.0), Kind::Real},
      {"float", ConfigValue(0.5f), Kind::Real},
      {"format", ConfigValue(mp4), Kind::Format},
      {"map", ConfigValue(ConfigMap{{"Ext", ".mov"}}), Kind::Map},
      {"default", ConfigValue(), Kind::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigValue& v = c.value;
    EXPECT_EQ(KindName(v.kind()), KindName(c.kind));
    // Exactly one of these six may answer per case; an AsReal that obligingly converted 1920 would
    // fail here.
    EXPECT_EQ(v.AsText().has_value(), c.kind == Kind::Text);
    EXPECT_EQ(v.AsBool().has_value(), c.kind == Kind::Bool);
    EXPECT_EQ(v.AsInt().has_value(), c.kind == Kind::Int);
    EXPECT_EQ(v.AsReal().has_value(), c.kind == Kind::Real);
    EXPECT_EQ(v.AsFormat().has_value(), c.kind == Kind::Format);
    EXPECT_EQ(v.AsMap().has_value(), c.kind == Kind::Map);
  }
  EXPECT_EQ(ConfigValue("H.264").AsText(), "H.264");
  EXPECT_EQ(ConfigValue(1920).AsInt(), 1920);
  EXPECT_EQ(ConfigValue(12.5).AsReal(), 12.5);
  EXPECT_EQ(ConfigValue(mp4).AsFormat(), mp4);
  // A whole-number real and an integer of the same size are different values.
  EXPECT_NE(ConfigValue(1080.0), ConfigValue(1080));
}

TEST(ConfigValueTest, MapLookupsTreatAWrongKindAsAbsent) {
  const ConfigMap config{
      {"inputPath", "/v/a.mkv"},
      {"twoPass", false},
      {"sourceWidth", 1280.0},  // a real where an integer is expected
      {"sourceHeight", 720},
      {"sourceDuration", 30.25},
      {"selectedFormat", ConfigMap{{"Label", "MOV"}, {"Ext", ".mov"}}},
  };
  EXPECT_EQ(config.size(), 6u);
  EXPECT_EQ(config.Text("inputPath"), "/v/a.mkv");
  EXPECT_EQ(config.Bool("twoPass"), false);
  EXPECT_EQ(config.Int("sourceWidth"), std::nullopt);
  EXPECT_EQ(config.Real("sourceWidth"), 1280.0);
  EXPECT_EQ(config.Int("sourceHeight"), 720);
  EXPECT_EQ(config.Real("sourceHeight"), std::nullopt);
  EXPECT_EQ(config.Text("sourceDuration"), std::nullopt);
  // The nested map has keys a format also has, yet Format does not assemble a formatOption from
  // them.
  EXPECT_EQ(config.Format("selectedFormat"), std::nullopt);
  ASSERT_TRUE(config.Map("selectedFormat"));
  EXPECT_EQ(config.Map("selectedFormat")->Text("Ext"), ".mov");
  EXPECT_EQ(config.Text("outputPath"), std::nullopt);
  EXPECT_EQ(config.Find("outputPath"), nullptr);
  EXPECT_EQ(ConfigMap().Text("inputPath"), std::nullopt);
  EXPECT_TRUE(ConfigMap().empty());
}

TEST(ConfigValueTest, CopiesShareEntriesAndCompareByContent) {
  ConfigEntries entries{{"crf", "23"}, {"nested", ConfigMap{{"depth", 2}}}};
  const ConfigMap original(entries);
  const ConfigMap copy = original;
  // The same address, not merely equal content, shows that copying a map does not duplicate its
  // entries.
  EXPECT_EQ(&copy.Entries(), &original.Entries());
  EXPECT_EQ(ConfigMap(entries), original);  // separate entries, same content
  entries["crf"] = "18";
  EXPECT_EQ(original.Text("crf"), "23");  // the map took its own copy of the entries
  EXPECT_NE(ConfigMap(entries), original);
}

}  // namespace
}  // namespace reelcraft::queue
