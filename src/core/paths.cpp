/*
 * Splits, trims and rejoins path strings, and builds and recognises the names of staged outputs.
 * Dir cuts the text at its last separator and leaves the tidying to Clean. Extension alone decides
 * where an extension starts; StripExtension and StagedName both cut the stem by the length it
 * returns. StagedName, IsStagedName and StagedNamePid share one mark and one layout, so a change
 * to the form must be made in all three.
 */
#include "core/paths.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace reelcraft::paths {

std::string Clean(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool rooted = path.front() == '/';

  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // The bound includes the size itself: after a trailing separator one more, empty part is read
  // and skipped, then pos passes the end.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) {
      next = path.size();
    }
    std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      // A kept ".." must not be cancelled by the next one: "a/../../b" becomes "../b", and
      // "../../a" keeps both.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;  // ".." at the root stays at the root
    }
    parts.push_back(part);
  }

  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += '/';
    }
    out += parts[i];
  }
  // A relative path can cancel out entirely, as "a/.." does.
  return out.empty() ? "." : out;
}

std::string Dir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  // The separator stays in the cut, so "/a" gives "/"; without it Clean would get an empty text
  // and return ".".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path == "/") {
    return "/";
  }
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

std::string_view Extension(std::string_view path) {
  // Whichever of the two characters comes last decides. A name whose only dot leads it, such as
  // ".env", is all extension, so its stem is empty.
  const std::size_t pos = path.find_last_of("./");
  if (pos == std::string_view::npos || path[pos] != '.') {
    return {};
  }
  return path.substr(pos);
}

std::string StripExtension(std::string_view path) {
  const std::string_view extension = Extension(path);
  return std::string(path.substr(0, path.size() - extension.size()));
}

namespace {

constexpr std::string_view kStagedMark = ".part-";
// Long enough for any sensible name, short enough to stay within NAME_MAX (255 bytes).
constexpr std::size_t kStagedStemBytes = 180;

// Skips the decimal digits at the front of `text`; false when there are none.
bool skipDigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    ++n;
  }
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

std::string StagedName(std::string_view outputName, long pid, std::uint64_t number) {
  const std::string_view extension = Extension(outputName);
  std::string_view stem = outputName.substr(0, outputName.size() - extension.size());
  stem = stem.substr(0, std::min(stem.size(), kStagedStemBytes));
  // Appended to a string that starts as "." rather than "." + ...: g++ 12 at -O2 warns
  // falsely (-Wrestrict) on a literal on the left of operator+.
  std::string name(1, '.');
  name.append(stem).append(kStagedMark).append(std::to_string(pid)).append("-");
  return name.append(std::to_string(number)).append(extension);
}

bool IsStagedName(std::string_view name) {
  if (!name.starts_with('.')) {
    return false;
  }
  // The last mark counts, as the stem may hold one too: ".a.part-1.part-7-3.mp4" carries 7 and 3.
  const std::size_t mark = name.rfind(kStagedMark);
  // A mark at 0 lacks the extra leading dot; even an empty stem gives "..part-7-3".
  if (mark == std::string_view::npos || mark == 0) {
    return false;
  }
  std::string_view rest = name.substr(mark + kStagedMark.size());
  if (!skipDigits(rest) || !rest.starts_with('-')) {
    return false;
  }
  rest.remove_prefix(1);
  if (!skipDigits(rest)) {
    return false;
  }
  return rest.empty() || (rest.starts_with('.') && rest.find('/') == std::string_view::npos);
}

std::optional<long> StagedNamePid(std::string_view name) {
  if (!IsStagedName(name)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(name.rfind(kStagedMark) + kStagedMark.size());
  long pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // IsStagedName has found a "-" after the digits, so end points inside the name and can be read.
  if (error != std::errc{} || *end != '-') {
    return std::nullopt;
  }
  return pid;
}

}  // namespace reelcraft::paths
