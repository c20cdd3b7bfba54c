#pragma once

// Files named on the command line, as a desktop entry's %F hands them over when a user opens
// videos with the application from a file manager: they are taken as a drop of those files
// on the CONVERT tile (one video loads and opens the convert screen, several are queued).
//
// Thread contract: GUI thread only.

#include <string>
#include <vector>

#include <QList>
#include <QUrl>

namespace reelcraft {

struct appState;

// "file" URLs of the paths, made absolute against the working directory; each name's bytes
// percent-encoded, so a name that is not UTF-8 still names its file.
QList<QUrl> fileUrlsOf(const std::vector<std::string>& paths);

// Routes the paths as a drop on the CONVERT tile.
void openFilesAtStart(appState& state, const std::vector<std::string>& paths);

}  // namespace reelcraft
