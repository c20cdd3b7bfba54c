// Many threads logging at once: every line reaches the file and standard error whole.

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/logging.h"
#include "test_support.h"

namespace reelcraft::logging {
namespace {

namespace fs = std::filesystem;
using reelcraft::testing::ReadFile;
using reelcraft::testing::ScopedEnv;
using reelcraft::testing::SplitLines;
using reelcraft::testing::TempDir;

constexpr int kThreads = 16;
constexpr int kLinesPerThread = 1500;

// Lengths vary up to beyond a pipe buffer's atomic size, so a torn write would show.
size_t paddingFor(int thread, int seq) {
  return static_cast<size_t>((seq * 131 + thread * 17) % 6000);
}

// Checks that `text` holds exactly the lines of every thread, each whole and once. `prefix`
// is the shape of what comes before the message.
void expectWholeLines(const std::string& text, const std::regex& prefix) {
  static const std::string kMarker = " [MODULE] thread=";
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : SplitLines(text)) {
    const size_t marker = line.find(kMarker);
    ASSERT_NE(marker, std::string::npos) << line.substr(0, 200);
    ASSERT_TRUE(std::regex_match(line.substr(0, marker), prefix)) << line.substr(0, 200);
    int thread = -1;
    int seq = -1;
    int consumed = 0;
    const char* rest = line.c_str() + marker + kMarker.size();
    ASSERT_EQ(std::sscanf(rest, "%d seq=%d %n", &thread, &seq, &consumed), 2)
        << line.substr(0, 200);
    ASSERT_TRUE(thread >= 0 && thread < kThreads && seq >= 0 && seq < kLinesPerThread);
    ASSERT_EQ(std::string(rest + consumed),
              std::string(paddingFor(thread, seq), static_cast<char>('a' + thread)))
        << "thread " << thread << " seq " << seq;
    EXPECT_TRUE(seen.emplace(thread, seq).second) << "thread " << thread << " seq " << seq;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesPerThread));
}

TEST(LoggingConcurrency, SixteenThreadsWriteOnlyWholeLines) {
  TempDir dir;
  const fs::path logPath = dir / "concurrent.log";
  const fs::path errPath = dir / "stderr.txt";
  ScopedEnv env("REELCRAFT_LOG_FILE", logPath.string());
  Init();

  // Standard error goes to a file while verbose mode copies every line there too.
  std::fflush(stderr);
  const int savedErr = ::dup(STDERR_FILENO);
  const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(errFile, 0);
  ::dup2(errFile, STDERR_FILENO);
  ::close(errFile);
  SetDebug(true);

  {
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int seq = 0; seq < kLinesPerThread; ++seq) {
          Debug(MODULE, "thread=%d seq=%d %s", t, seq,
                std::string(paddingFor(t, seq), static_cast<char>('a' + t)));
        }
      });
    }
  }

  SetDebug(false);
  Close();
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedErr);

  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?(?:Z|[+-]\d\d:\d\d))";
  // The switch lines of SetDebug are the only others.
  std::string fileText;
  for (const std::string& line : SplitLines(ReadFile(logPath))) {
    if (line.find("debug logging toggled") == std::string::npos) {
      fileText += line + "\n";
    }
  }
  expectWholeLines(fileText, std::regex(stamp));

  std::string errText;
  for (const std::string& line : SplitLines(ReadFile(errPath))) {
    if (line.find("debug logging toggled") == std::string::npos) {
      errText += line + "\n";
    }
  }
  expectWholeLines(errText,
                   std::regex(R"(\[reelcraft\] \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )" + stamp));
}

}  // namespace
}  // namespace reelcraft::logging
