#pragma once

// Which files count as videos, and the search of a dropped folder for them. Judged by name
// only: nothing is opened or probed. Stateless; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace reelcraft {

// The extension (from the last "." of the last path element), lower-cased, is one of .mp4
// .mkv .avi .mov .wmv .flv .webm .m4v .mpg .mpeg .3gp .ogv. The file need not exist.
bool isVideoFile(std::string_view path);

// Every entry below `folder` that is not a folder and passes isVideoFile, as `folder` joined
// with its relative path. Depth first, each folder's entries in ascending byte order of their
// names. Links below the folder are never followed: a link is judged by its own name. The
// folder itself may be reached through a link. Entries and folders that cannot be read are
// skipped; the result holds everything that could be reached.
std::vector<std::string> findVideoFiles(const std::string& folder);

// What the user is told about dropped or named files that were left out because their names
// are not those of videos: "2 files skipped: not a video (.mp3, .txt)", the distinct
// lower-cased extensions in byte order, "no extension" last for names without one. "" when
// `skipped` is empty.
std::string skippedFilesNotice(const std::vector<std::string>& skipped);

// `paths` without the entries that name a file an earlier entry names already, by another
// name, through a link or as a hard link (the same device and inode, links followed). The
// first occurrence keeps its place and its path. A path that cannot be examined is judged by
// its text alone.
std::vector<std::string> distinctFiles(std::vector<std::string> paths);

}  // namespace reelcraft
