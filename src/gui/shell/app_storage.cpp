/*
 * One directory tree is deleted, but only after checks on the path text have tied it to a single
 * place. removeToolkitStorage supplies the two Qt locations and the identifier, and
 * removeAppStorage compares them in normal form before it touches the disk. Refusals go through
 * one helper that logs the reason.
 */
#include "gui/shell/app_storage.h"

#include <filesystem>
#include <system_error>

#include <QStandardPaths>

#include "core/logging.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

StorageRemoval refuse(const std::string& appDir, const char* why) {
  logging::Debug(logging::SYS, "application storage %s left alone: %s", appDir, why);
  return StorageRemoval::Refused;
}

// Lexically normal form without a trailing separator.
fs::path normal(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  // A trailing separator leaves an empty file name: "/a/b/" becomes "/a/b" here, so that its name
  // compares as "b". The root itself is kept.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) {
    p = p.parent_path();
  }
  return p;
}

}  // namespace

StorageRemoval removeAppStorage(const std::string& appDir, const std::string& dataRoot,
                                std::string_view identifier) {
  if (appDir.empty()) {
    return refuse(appDir, "no path");
  }
  const fs::path dir = normal(appDir);
  const fs::path root = normal(dataRoot);
  if (!dir.is_absolute() || dataRoot.empty() || !root.is_absolute() || root == root.root_path()) {
    return refuse(appDir, "not inside the user's data location");
  }
  // The folder must lie directly under the root: with root "/r" and identifier "x", "/r/x" passes
  // while "/r/y/x" and "/r" are refused.
  if (dir.filename() != fs::path(identifier) || dir.parent_path() != root) {
    return refuse(appDir, "not the application's own folder in the user's data location");
  }
  std::error_code ec;
  // The link itself is examined, so a link with a missing target still counts as present.
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (ec || !fs::exists(status)) {
    return StorageRemoval::Absent;
  }
  fs::remove_all(dir, ec);
  if (ec) {
    logging::Debug(logging::SYS, "failed to remove application storage %s: %s", appDir,
                   ec.message());
    return StorageRemoval::Failed;
  }
  return StorageRemoval::Removed;
}

StorageRemoval removeToolkitStorage() {
  const QString appDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return removeAppStorage(appDir.toStdString(), dataRoot.toStdString(), kAppID);
}

}  // namespace reelcraft
