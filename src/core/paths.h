#pragma once

// Purely textual path arithmetic on "/"-separated paths: nothing here touches the file
// system, so the results are the same whether or not the files exist. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reelcraft::paths {

// The shortest equivalent path: repeated separators collapsed, "." elements dropped, ".."
// elements resolved against the element before them (and dropped at the root), no trailing
// separator. An empty path becomes ".".
std::string Clean(std::string_view path);

// Everything before the last separator, cleaned; "." when there is no separator.
std::string Dir(std::string_view path);

// The last element, trailing separators ignored: "/tmp/x/cover.png" -> "cover.png",
// "/" -> "/", "" -> ".".
std::string Base(std::string_view path);

// dir + "/" + name, without doubling a separator that ends dir; an empty dir gives name.
// Not cleaned: a folder walk keeps the folder as it was given (and a ".." after a linked
// folder means the link's parent on disk, not lexically). Clean(Join(dir, name)) for the
// shortest form.
std::string Join(std::string_view dir, std::string_view name);

// The extension with its dot, from the last dot on when that dot comes after the last
// separator ("clip.tar.gz" -> ".gz", "a.b/c" -> ""); empty when there is none.
std::string_view Extension(std::string_view path);

// The path without its Extension: "My Clip.mkv" -> "My Clip", "a.b/c" -> "a.b/c".
std::string StripExtension(std::string_view path);

// The hidden name a run's staged output takes beside `outputName` (a file name, not a path):
// ".<name without extension>.part-<pid>-<number><extension>", the name without extension cut
// to 180 bytes so the whole stays a valid file name.
std::string StagedName(std::string_view outputName, long pid, std::uint64_t number);

// Whether a file name has the form StagedName gives.
bool IsStagedName(std::string_view name);

// The process id a name of that form carries; nullopt for any other name, or for digits too
// many to be a process id.
std::optional<long> StagedNamePid(std::string_view name);

}  // namespace reelcraft::paths
