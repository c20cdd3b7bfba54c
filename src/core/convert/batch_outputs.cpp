/*
 * Derives output names for a batch and steps past those in use. batchOutputFor only builds text;
 * Next calls it with rising numbers and tests each result against the disk, then against taken_,
 * which the constructor fills and each returned name extends.
 */
#include "core/convert/batch_outputs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "core/convert/output_guard.h"
#include "core/paths.h"

namespace reelcraft {

batchOutput batchOutputFor(std::string_view path, std::string_view ext, int number,
                           std::string_view folder) {
  std::string name = paths::Base(path);
  const std::string_view own = paths::Extension(path);
  if (!own.empty() && std::string_view(name).ends_with(own)) {
    name.resize(name.size() - own.size());
  }
  batchOutput out;
  // For /v/clip.avi, .mp4 and number 2 the base is clip-converted-2, and with an empty folder the
  // path is /v/clip-converted-2.mp4.
  out.base = name + "-converted";
  if (number > 1) {
    out.base += fmt::format("-{}", number);
  }
  out.path = paths::Clean(
      paths::Join(folder.empty() ? paths::Dir(path) : folder, out.base + std::string(ext)));
  return out;
}

batchOutputNamer::batchOutputNamer(const std::vector<std::string>& sources,
                                   const std::vector<std::string>& reserved) {
  for (const std::vector<std::string>* paths : {&sources, &reserved}) {
    for (const std::string& path : *paths) {
      taken_.insert(fileIdentity(path));
    }
  }
}

batchOutput batchOutputNamer::Next(std::string_view path, std::string_view ext,
                                   std::string_view folder) {
  for (int number = 1;; ++number) {
    batchOutput out = batchOutputFor(path, ext, number, folder);
    struct stat info {};
    if (::lstat(out.path.c_str(), &info) == 0) {
      continue;  // a file of that name is there: the batch never replaces one
    }
    // The insert tests and claims the name in one step: second is false when its identity was
    // already in the set, and the next number is tried.
    if (taken_.insert(fileIdentity(out.path)).second) {
      return out;
    }
  }
}

}  // namespace reelcraft
