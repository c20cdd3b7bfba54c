#pragma once

// Purely textual path arithmetic on "/"-separated paths: nothing here touches the file
// system, so the results are the same whether or not the files exist. Safe from any thread.

#include <string>
#include <string_view>

namespace reelcraft {

// The shortest equivalent path: repeated separators collapsed, "." elements dropped, ".."
// elements resolved against the element before them (and dropped at the root), no trailing
// separator. An empty path becomes ".".
std::string cleanPath(std::string_view path);

// Everything before the last separator, cleaned; "." when there is no separator.
std::string pathDir(std::string_view path);

// The last element, trailing separators ignored: "/tmp/x/cover.png" -> "cover.png",
// "/" -> "/", "" -> ".".
std::string pathBase(std::string_view path);

// dir + "/" + name, cleaned; an empty dir leaves name as it is (cleaned).
std::string joinPath(std::string_view dir, std::string_view name);

// The name without its extension: the part from the last dot on is dropped when that dot
// comes after the last separator ("My Clip.mkv" -> "My Clip", "a.b/c" -> "a.b/c").
std::string stripExtension(std::string_view name);

}  // namespace reelcraft
