/*
 * Fixes the JSON form of a job in both directions. A richly filled job is rendered and compared
 * with exact text, then read back field by field, and smaller tests cover defaults, refused input,
 * damaged UTF-8 and the time format. Rendering loses some type information, so the round trip is
 * checked against the decoded shapes and not against the original config. Error texts are compared
 * too, which makes their wording part of what callers may rely on.
 */
#include "core/queue/job_json.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::queue {
namespace {

using namespace std::chrono;

// Keeps full nanosecond precision: 1714555800123456789 is 1714555800 s after the Unix epoch plus
// .123456789 s, which a detour through a double would round.
Time At(std::int64_t nanosSinceEpoch) {
  return Time(nanoseconds(nanosSinceEpoch));
}

// Fills the job with content that is awkward to render: quotes, a newline, a non-ASCII arrow,
// nested maps, whole and fractional numbers, and times whose fractions have nine digits, all zeros
// or leading zeros. The rendering test spells out the result, so a change here must be repeated
// there.
Job FinishedJob() {
  Job job;
  job.ID = "job-1714555800123456789";
  job.Type = "convert";
  job.Status = JobStatus::Failed;
  job.Title = "Convert clip \"one\".mkv";
  job.Description = "Output: clip \"one\".mkv → clip-converted.mp4";
  job.InputFile = "/v/clip \"one\".mkv";
  job.OutputFile = "/v/clip-converted.mp4";
  job.Config = ConfigMap{
      {"inputPath", "/v/clip \"one\".mkv"},
      {"twoPass", true},
      {"sourceWidth", 1920},
      {"sourceDuration", 12.5},
      {"selectedFormat", formatOption{"MP4 (H.264)", ".mp4", "H.264"}},
      {"extra", ConfigMap{{"depth", ConfigMap{{"on", false}}}}},
  };
  job.Progress = 42.5;
  job.Error = "ffmpeg failed: exit status 1: No space left on device";
  job.ErrorDetail = "frame=1\nNo space left on device";
  job.CreatedAt = At(1714555800123456789);
  job.StartedAt = At(1714555801000000000);
  job.CompletedAt = At(1714555802000000001);
  job.Priority = 3;
  return job;
}

TEST(JobJSONTest, RendersEveryKeyInFieldOrder) {
  // Top-level keys follow the field order, but config keys come out sorted: "extra" is listed last
  // in FinishedJob and appears first here. The format keeps its own order of Label, Ext,
  // VideoCodec. Its line needs the x delimiter because the text MP4 (H.264) followed by a quote
  // contains the sequence that would end a plain raw string.
  EXPECT_EQ(JobToJSON(FinishedJob()),
            R"({"id":"job-1714555800123456789","type":"convert","status":"failed",)"
            R"("title":"Convert clip \"one\".mkv",)"
            R"("description":"Output: clip \"one\".mkv → clip-converted.mp4",)"
            R"("input_file":"/v/clip \"one\".mkv","output_file":"/v/clip-converted.mp4",)"
            R"("config":{"extra":{"depth":{"on":false}},"inputPath":"/v/clip \"one\".mkv",)"
            R"x("selectedFormat":{"Label":"MP4 (H.264)","Ext":".mp4","VideoCodec":"H.264"},)x"
            R"("sourceDuration":12.5,"sourceWidth":1920,"twoPass":true},)"
            R"("progress":42.5,"error":"ffmpeg failed: exit status 1: No space left on device",)"
            R"("error_detail":"frame=1\nNo space left on device",)"
            R"("created_at":"2024-05-01T09:30:00.123456789Z",)"
            R"("started_at":"2024-05-01T09:30:01.000000000Z",)"
            R"("completed_at":"2024-05-01T09:30:02.000000001Z","priority":3})");
}

TEST(JobJSONTest, LeavesOutEmptyErrorAndAbsentTimes) {
  Job job;
  job.ID = "job-1";
  job.Status = JobStatus::Pending;
  // The two error texts and the two optional times disappear when unset, while other empty texts,
  // the empty config and created_at are still written. A default CreatedAt is the epoch, and
  // progress shows as 0.0 because it is a real.
  EXPECT_EQ(JobToJSON(job),
            R"({"id":"job-1","type":"","status":"pending","title":"","description":"",)"
            R"("input_file":"","output_file":"","config":{},"progress":0.0,)"
            R"("created_at":"1970-01-01T00:00:00.000000000Z","priority":0})");
}

TEST(JobJSONTest, ReadingBackGivesTheDecodedShapes) {
  const Job original = FinishedJob();
  const Expected<Job> read = JobFromJSON(JobToJSON(original));
  ASSERT_TRUE(read.ok()) << read.error().message;
  // Refers into read, which therefore has to outlive every check below.
  const Job& job = *read;
  EXPECT_EQ(job.ID, original.ID);
  EXPECT_EQ(job.Type, original.Type);
  EXPECT_EQ(job.Status, original.Status);
  EXPECT_EQ(job.Title, original.Title);
  EXPECT_EQ(job.Description, original.Description);
  EXPECT_EQ(job.InputFile, original.InputFile);
  EXPECT_EQ(job.OutputFile, original.OutputFile);
  EXPECT_EQ(job.ErrorDetail, original.ErrorDetail);
  EXPECT_EQ(job.Progress, original.Progress);
  EXPECT_EQ(job.Error, original.Error);
  EXPECT_EQ(job.CreatedAt, original.CreatedAt);
  EXPECT_EQ(job.StartedAt, original.StartedAt);
  EXPECT_EQ(job.CompletedAt, original.CompletedAt);
  EXPECT_EQ(job.Priority, original.Priority);

  // Texts and booleans stay; every number is a real; the format record is a plain map.
  const ConfigMap& config = job.Config;
  EXPECT_EQ(config.size(), original.Config.size());
  EXPECT_EQ(config.Text("inputPath"), original.Config.Text("inputPath"));
  EXPECT_EQ(config.Bool("twoPass"), true);
  EXPECT_EQ(config.Int("sourceWidth"), std::nullopt);
  EXPECT_EQ(config.Real("sourceWidth"), 1920.0);
  EXPECT_EQ(config.Real("sourceDuration"), 12.5);
  EXPECT_EQ(config.Format("selectedFormat"), std::nullopt);
  EXPECT_EQ(config.Map("selectedFormat"),
            (ConfigMap{{"Label", "MP4 (H.264)"}, {"Ext", ".mp4"}, {"VideoCodec", "H.264"}}));
  EXPECT_EQ(config.Map("extra"), (ConfigMap{{"depth", ConfigMap{{"on", false}}}}));
  // The rendered text has no key for cancel, so a job read back has nothing armed.
  EXPECT_FALSE(job.cancel.armed());

  // Rendered again, only the integer turned real.
  const Expected<Job> again = JobFromJSON(JobToJSON(job));
  ASSERT_TRUE(again.ok());
  // After the first read the config's numbers are all reals already, so one more round trip must
  // leave the text unchanged.
  EXPECT_EQ(JobToJSON(*again), JobToJSON(job));
}

TEST(JobJSONTest, EveryStatusSurvivesTheRoundTrip) {
  // The list is written by hand, so a status added to the enum is covered once it is added here.
  // Empty takes part as well: its text has to be accepted on reading and not refused as unknown.
  for (JobStatus status :
       {JobStatus::Empty, JobStatus::Pending, JobStatus::Running, JobStatus::Paused,
        JobStatus::Completed, JobStatus::Failed, JobStatus::Cancelled}) {
    Job job;
    job.Status = status;
    const Expected<Job> read = JobFromJSON(JobToJSON(job));
    ASSERT_TRUE(read.ok()) << StatusText(status);
    EXPECT_EQ(read->Status, status) << StatusText(status);
    EXPECT_EQ(ParseStatus(StatusText(status)), status);
  }
  EXPECT_EQ(StatusText(JobStatus::Cancelled), "cancelled");
  // Matching is case-sensitive; the accepted spelling is "pending".
  EXPECT_EQ(ParseStatus("Pending"), std::nullopt);
}

TEST(JobJSONTest, MissingKeysKeepDefaultsAndNullConfigValuesAreLeftOut) {
  // An array under an unknown top-level key is skipped without a look at its shape, whereas an
  // array inside config is an error, as the next test shows. The null under "a" drops that entry
  // and leaves its neighbour "b" in place.
  const Expected<Job> read =
      JobFromJSON(R"({"id":"job-7","unknown":[1,2],"config":{"a":null,"b":"x"}})");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->ID, "job-7");
  EXPECT_EQ(read->Status, JobStatus::Empty);
  EXPECT_EQ(read->CreatedAt, Time{});
  EXPECT_FALSE(read->StartedAt);
  EXPECT_EQ(read->Config, (ConfigMap{{"b", "x"}}));
}

TEST(JobJSONTest, WrongShapesAreRefusedByKey) {
  // Each bad text is paired with the whole message expected for it. Nested config keys are joined
  // by dots, so y inside x inside config is reported as config.x.y. The large priority is 2^64 -
  // 1, beyond a signed 64-bit integer: it has to be refused, not wrapped round to -1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([1])", "invalid job JSON: not an object"},
      {R"({"id":5})", R"(invalid job JSON: "id" must be a text)"},
      {R"({"status":"done"})", R"(invalid job JSON: "status" must be a job status)"},
      {R"({"config":[]})", R"(invalid job JSON: "config" must be an object)"},
      {R"({"config":{"x":{"y":[1]}}})",
       R"(invalid job JSON: "config.x.y" must be a text, boolean, number or object)"},
      {R"({"progress":"50"})", R"(invalid job JSON: "progress" must be a number)"},
      {R"({"created_at":"yesterday"})",
       R"(invalid job JSON: "created_at" must be an RFC 3339 time)"},
      {R"({"started_at":17})", R"(invalid job JSON: "started_at" must be an RFC 3339 time)"},
      {R"({"priority":1.5})", R"(invalid job JSON: "priority" must be an integer)"},
      {R"({"priority":18446744073709551615})",
       R"(invalid job JSON: "priority" must be an integer)"},
  };
  for (const auto& [text, message] : cases) {
    const Expected<Job> read = JobFromJSON(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().message, message) << text;
  }
  const Expected<Job> truncated = JobFromJSON(R"({"id":)");
  ASSERT_FALSE(truncated.ok());
  // rfind with start position 0 can match at index 0 alone, which makes this a prefix test; the
  // rest of the parser's message is left open.
  EXPECT_EQ(truncated.error().message.rfind("invalid job JSON: parse error at", 0), 0u)
      << truncated.error().message;
}

TEST(JobJSONTest, InvalidUTF8IsReplacedNotFatal) {
  Job job;
  // The byte 0xFF never occurs in valid UTF-8. The space after it also ends the hex escape, which
  // would otherwise swallow any hex digits that followed.
  job.InputFile = "/v/bad\xff name.mkv";
  const std::string text = JobToJSON(job);
  // EF BF BD is the UTF-8 encoding of U+FFFD, the replacement character; the text on both sides of
  // the bad byte must survive.
  EXPECT_NE(text.find("/v/bad\xEF\xBF\xBD name.mkv"), std::string::npos) << text;
}

TEST(JobJSONTest, TimesParseAsRFC3339) {
  const Time base = At(1714555800000000000);  // 2024-05-01T09:30:00Z
  struct Case {
    const char* text;
    std::optional<Time> want;
  };
  // Offsets are taken off to reach UTC: 11:30 at +02:00 and 04:00 at -05:30 both give 09:30. A
  // tenth fractional digit is dropped. Refused are impossible dates, a missing zone, a dot without
  // digits, a space in place of T, trailing text and an offset without a colon. Year 1 lies about
  // 6.2e19 ns before the epoch, while a signed 64-bit count ends near 9.2e18.
  const std::vector<Case> cases = {
      {"2024-05-01T09:30:00Z", base},
      {"2024-05-01t09:30:00z", base},
      {"2024-05-01T09:30:00.5Z", base + milliseconds(500)},
      {"2024-05-01T09:30:00.123456789Z", base + nanoseconds(123456789)},
      {"2024-05-01T09:30:00.1234567891Z", base + nanoseconds(123456789)},
      {"2024-05-01T11:30:00+02:00", base},
      {"2024-05-01T04:00:00-05:30", base},
      {"1969-12-31T23:59:59.999999999Z", Time(nanoseconds(-1))},
      {"2024-02-29T00:00:00Z", At(1709164800000000000)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T09:30:00", std::nullopt},
      {"2024-05-01T09:30:00.Z", std::nullopt},
      {"2024-05-01 09:30:00Z", std::nullopt},
      {"2024-05-01T09:30:00Z ", std::nullopt},
      {"2024-05-01T09:30:00+0200", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},  // beyond what 64-bit nanoseconds hold
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTime(c.text), c.want) << c.text;
  }
  // Before the epoch the seconds must be rounded down, not towards zero: -1 ns is second -1 plus
  // 999999999 ns, not second 0 with a negative fraction.
  EXPECT_EQ(FormatTime(Time(nanoseconds(-1))), "1969-12-31T23:59:59.999999999Z");
  // Seven nanoseconds need the padding zeros of .000000007; without them the fraction would read
  // back as .7 s.
  EXPECT_EQ(ParseTime(FormatTime(base + nanoseconds(7))), base + nanoseconds(7));
}

}  // namespace
}  // namespace reelcraft::queue
