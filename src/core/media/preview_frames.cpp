/*
 * Has ffmpeg write a short run of numbered pictures into a fresh temporary directory, then lists
 * that directory to learn which frames exist.
 */
#include "core/media/preview_frames.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/printf.h>

#include "core/media/temp_paths.h"
#include "core/process.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace reelcraft {

std::string previewStartOffset(double duration) {
  // 60 seconds gives "29.00"; 1.5 gives -0.25, raised to "0.00".
  const double start = std::isfinite(duration) ? std::max(0.0, duration * 0.5 - 1) : 0.0;
  return fmt::sprintf("%.2f", start);
}

Expected<std::vector<std::string>> capturePreviewFrames(const std::string& path, double duration,
                                                        const std::stop_token& stop) {
  // Checked before the directory is made, so a call already stopped leaves nothing behind.
  if (stop.stop_requested()) {
    return Error{"cancelled"};
  }
  const std::string start = previewStartOffset(duration);
  Expected<std::string> dir = MakeTempDirectory("reelcraft-frames-");
  if (!dir) {
    return dir.error();
  }
  const std::string pattern = (fs::path(*dir) / "frame-%03d.png").string();
  // Three seconds at 8 frames per second make about 24 pictures; the -1 height keeps the aspect
  // ratio.
  const process::Result run = process::CombinedOutput(
      {"ffmpeg", "-y", "-ss", start, "-i", process::PathArg(path), "-t", "3", "-vf",
       "scale=640:-1:flags=lanczos,fps=8", process::PathArg(pattern)},
      stop);
  if (!run.ok()) {
    RemoveTemporaryFile(*dir);
    if (run.cancelled) {
      return Error{"cancelled"};
    }
    return Error{
        fmt::format("preview capture failed: {} ({})", run.error, utils::TrimSpace(run.out))};
  }

  std::vector<std::string> frames;
  std::error_code ec;
  // With the error code, a directory that cannot be opened yields no entries and ends in the
  // empty-list error below.
  for (const auto& entry : fs::directory_iterator(*dir, ec)) {
    const std::string name = entry.path().filename().string();
    // 10 is the length of "frame-" plus ".png".
    if (name.size() >= 10 && name.starts_with("frame-") && name.ends_with(".png")) {
      frames.push_back(entry.path().string());
    }
  }
  if (frames.empty()) {
    return Error{"no preview frames generated"};
  }
  // Directory order is unspecified; the zero-padded numbers make text order match frame order, 002
  // before 010.
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace reelcraft
