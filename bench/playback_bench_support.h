#pragma once

// What the playback benchmarks share: CPU time and peak memory of this process and its
// reaped children, the 10 s 1280x720 H.264/AAC clip they play, and ffplay playing the same
// clip at the same size as the baseline. With an X display (run under xvfb-run) ffplay shows
// the clip in a window, as a user sees it; without one it uses SDL's dummy video driver,
// which skips the scaling and drawing. Sound always goes to SDL's dummy audio driver.

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "core/process.h"

namespace reelcraft::bench {

inline constexpr int kPlaybackFps = 30;
inline constexpr double kPlaybackSeconds = 10;

struct cpuTimes {
  double self = 0;
  double children = 0;  // children reaped so far
  long maxRssKb = 0;    // this process
};

inline double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

inline cpuTimes cpuNow() {
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {seconds(self.ru_utime) + seconds(self.ru_stime),
          seconds(children.ru_utime) + seconds(children.ru_stime), self.ru_maxrss};
}

// The clip, made once in the temporary directory (missing when ffmpeg could not make it).
inline const std::filesystem::path& playbackClip() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / "reelcraft-play-bench-720p.mp4";
    if (!std::filesystem::exists(file)) {
      const process::Result made =
          process::CombinedOutput({"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc2=size=1280x720:rate=30:duration=10",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=10",
                                   "-c:v",
                                   "libx264",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-c:a",
                                   "aac",
                                   "-ac",
                                   "2",
                                   "-shortest",
                                   file.string()});
      if (!made.ok()) {
        std::filesystem::remove(file);
      }
    }
    return file;
  }();
  return path;
}

// ffplay playing the clip to its end at 432x220; counter cpu_total_s, and shown_in_window 1
// when it drew into a window on the X display.
inline void runFfplayBaseline(benchmark::State& state) {
  if (!std::filesystem::exists(playbackClip())) {
    state.SkipWithError("could not make the clip with ffmpeg");
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const bool window = display != nullptr && *display != '\0';
  process::Command command{.argv = {"ffplay", "-hide_banner", "-loglevel", "error", "-x", "432",
                                    "-y", "220", "-autoexit", playbackClip().string()},
                           .output = process::Output::Discard,
                           .extraEnv = {{"SDL_AUDIODRIVER", "dummy"}}};
  if (!window) {
    command.extraEnv.emplace_back("SDL_VIDEODRIVER", "dummy");
  }
  for (auto _ : state) {
    const cpuTimes before = cpuNow();
    const process::Result r = process::Run(command);
    const cpuTimes after = cpuNow();
    if (!r.ok()) {
      state.SkipWithError(("ffplay: " + r.error).c_str());
      return;
    }
    state.counters["cpu_total_s"] = after.children - before.children;
    state.counters["shown_in_window"] = window ? 1 : 0;
  }
}

}  // namespace reelcraft::bench
