#pragma once

// A staged file (paths::StagedName) outlives its run only when the process that made it died
// without removing it: killed, crashed, the machine gone down. The process id in its name tells
// whose it is. A process that no longer runs, or that runs another program (the id was given
// out again), will never rename or remove its file, so the next run that makes a staged file
// in that folder removes it.
//
// Safe from any thread.

#include <string>

namespace reelcraft {

// Removes, from the folder open as `folder` (a descriptor, O_PATH is enough), each regular
// file of this user with a staged name whose process may no longer write it, and logs
// "removed the staged file of an ended run: <folderPath>/<name>" under [FFMPEG]. Files of a
// process of this program that still runs stay (this process's own included), and so does
// everything when the processes cannot be looked at (no /proc) or the folder cannot be listed.
void removeLeftoverStagedFiles(int folder, const std::string& folderPath);

}  // namespace reelcraft
