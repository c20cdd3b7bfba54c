#pragma once

// The lookup of the application icon next to the working directory or the executable, or
// where an install puts it. Keeps no state; safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace reelcraft::utils {

// The application icon: its file's base name and whole content.
struct IconResource {
  std::string name;
  std::string content;
};
// LoadIconFrom(AppIconCandidates()).
std::optional<IconResource> LoadAppIcon();
// assets/logo/RC_Icon.svg relative to the working directory, then below the directory of the
// running executable when that can be found; then the installed
// icons/hicolor/scalable/apps/io.reelcraft.Reelcraft.svg below the share directory beside
// the executable's directory, and below the data directory the build was configured for.
std::vector<std::filesystem::path> AppIconCandidates();
// The first candidate that exists and can be read; every unreadable one is logged under [UI]
// as "failed to load icon <path>: <reason>" and skipped. nullopt when none gives an icon.
std::optional<IconResource> LoadIconFrom(const std::vector<std::filesystem::path>& candidates);

}  // namespace reelcraft::utils
