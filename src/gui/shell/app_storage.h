#pragma once

// The per-application storage directory the toolkit keeps for the application's identifier.
// Nothing of it survives from one run to the next: it is removed at every GUI start.
//
// Thread contract: plain functions; the GUI start-up calls them before any thread exists.

#include <string>
#include <string_view>

namespace reelcraft {

// The fixed reverse-DNS identifier of the application.
inline constexpr std::string_view kAppID = "io.reelcraft.Reelcraft";

enum class StorageRemoval { Removed, Absent, Refused, Failed };

// Removes `appDir` with everything in it, but only when it is an absolute path whose parent
// is the user's data location `dataRoot` (absolute, not "/") and whose name is `identifier`.
// A link there is removed itself, never followed. A refused path or a failed removal is
// logged and left alone.
StorageRemoval removeAppStorage(const std::string& appDir, const std::string& dataRoot,
                                std::string_view identifier);

// removeAppStorage for the running QApplication's AppDataLocation.
StorageRemoval removeToolkitStorage();

}  // namespace reelcraft
