#pragma once

// What the playback benchmarks share: CPU time and peak memory of this process and its
// reaped children, the 10 s 1280x720 H.264/AAC clip they play, and ffplay showing the same
// clip in a window on the X display as the baseline (run under xvfb-run). Sound goes to
// SDL's dummy audio driver.

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/process.h"
#include "paired_rounds.h"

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

// Whether an X display is set, for ffplay's window and the application's.
inline bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// ffplay showing the clip to its end in a window of width x height on the X display (SDL's
// dummy audio driver; never its dummy video driver, which draws nothing). Measure cpu_s, the
// CPU time of ffplay and its threads.
inline sideRun ffplayRun(int width, int height) {
  if (!std::filesystem::exists(playbackClip())) {
    return {.error = "could not make the clip with ffmpeg"};
  }
  if (!haveDisplay()) {
    return {.error = "ffplay needs an X display to show the clip in: run under xvfb-run"};
  }
  const process::Command command{
      .argv = {"ffplay", "-hide_banner", "-loglevel", "error", "-x", std::to_string(width), "-y",
               std::to_string(height), "-autoexit", playbackClip().string()},
      .output = process::Output::Discard,
      .extraEnv = {{"SDL_AUDIODRIVER", "dummy"}}};
  const cpuTimes before = cpuNow();
  const process::Result r = process::Run(command);
  const cpuTimes after = cpuNow();
  if (!r.ok()) {
    return {.error = "ffplay: " + r.error};
  }
  return {.measures = {{"cpu_s", after.children - before.children}}};
}

}  // namespace reelcraft::bench
