/*
 * Paths are split on "/" and rebuilt from a stack of the elements worth keeping. cleanPath does
 * this work, and pathDir and joinPath pass their text through it, while pathBase and
 * stripExtension cut the text without cleaning it.
 */
#include "core/convert/lexical_path.h"

#include <vector>

namespace reelcraft {

std::string cleanPath(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool rooted = path.front() == '/';

  std::vector<std::string_view> parts;
  std::size_t pos = 0;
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
      // A kept ".." is never popped, so climbs add up: "a/../../b" becomes "../b", while
      // "/a/../../b" becomes "/b".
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
  // Reached with nothing left for input such as "a/..".
  return out.empty() ? "." : out;
}

std::string pathDir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  // The slash is kept in the cut so that "/x" gives "/" and not ".".
  return cleanPath(path.substr(0, slash + 1));
}

std::string pathBase(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  // Stops at one character, so "///" still ends as "/".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path == "/") {
    return "/";
  }
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) {
    return cleanPath(name);
  }
  // A rooted name does not replace dir: "/a" and "/b" give "/a/b".
  std::string joined(dir);
  joined += '/';
  joined += name;
  return cleanPath(joined);
}

std::string stripExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string_view::npos) {
    return std::string(name);
  }
  if (slash != std::string_view::npos && dot < slash) {
    return std::string(name);
  }
  return std::string(name.substr(0, dot));
}

}  // namespace reelcraft
