#include "core/convert/output_guard.h"

#include <utility>

#include <sys/stat.h>

#include "core/media/probe.h"

namespace reelcraft {

namespace {

std::optional<struct stat> fileIdentity(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info;
}

}  // namespace

std::optional<std::string> sameFileAs(const std::string& path,
                                      const std::vector<std::string>& candidates) {
  const std::optional<struct stat> target = fileIdentity(path);
  if (!target) {
    return std::nullopt;
  }
  for (const std::string& candidate : candidates) {
    const std::optional<struct stat> other = fileIdentity(candidate);
    if (other && other->st_dev == target->st_dev && other->st_ino == target->st_ino) {
      return candidate;
    }
  }
  return std::nullopt;
}

Status refuseOverwritingInputs(const std::string& outputPath,
                               const std::vector<std::string>& inputs) {
  if (sameFileAs(outputPath, inputs)) {
    return Error{"output would overwrite the input: " + outputPath};
  }
  return {};
}

Status probeOutput(const std::string& outputPath, const std::stop_token& stop) {
  const Expected<videoSource> probed =
      probeVideo(outputPath, kProbeTimeout, stop, coverExtraction::Skip);
  if (!probed) {
    return probed.error();
  }
  return {};
}

Error invalidOutputError(const Error& probeError) {
  return Error::Wrap("conversion output is invalid", probeError);
}

}  // namespace reelcraft
