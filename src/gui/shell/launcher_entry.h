#pragma once

// The application's icon on the desktop's launcher (the docks and task bars that draw a
// progress bar and a count on an application's icon): the com.canonical.Unity.LauncherEntry
// signal "Update" on the session bus, for the application's desktop file, carrying
// "progress", "progress-visible", "count" and "count-visible". Without a session bus (or
// without a desktop that listens) nothing is sent and nothing fails: the first time is logged
// under [UI], the rest stay quiet.
//
// Thread contract: GUI thread only. Signals are queued on the bus: the GUI never waits for it.

#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/convert/work_progress.h"

namespace reelcraft {

struct appState;

class launcherEntry {
 public:
  // For the desktop file `desktopFileName` (without ".desktop"), on `bus`, or else on the
  // session bus named by DBUS_SESSION_BUS_ADDRESS, connected at the first signal.
  explicit launcherEntry(const QString& desktopFileName,
                         std::optional<QDBusConnection> bus = std::nullopt);

  // Shows `shown` on the icon when it differs from what was sent last (at first: nothing).
  void Show(const launcherProgress& shown);

 private:
  bool connected();

  QString appURI_;
  std::optional<QDBusConnection> bus_;
  launcherProgress sent_;
  bool failureLogged_ = false;
};

// Shows the progress of the queue and of the direct conversion of `state` on the launcher icon,
// looked at every 500 ms, and clears it when the work ends and when the feed goes. A child of
// `owner`; it reads the state only while the state is alive.
class launcherProgressFeed : public QObject {
 public:
  launcherProgressFeed(appState& state, launcherEntry entry, QObject* owner);
  ~launcherProgressFeed() override;
  launcherProgressFeed(const launcherProgressFeed&) = delete;
  launcherProgressFeed& operator=(const launcherProgressFeed&) = delete;

  // One look at the work, as the timer takes it.
  void Refresh();

 private:
  appState& state_;
  launcherEntry entry_;
  workProgress work_;
  QTimer timer_;
};

// The feed for the application's own desktop file, owned by `owner` (the window).
void followWorkOnLauncher(appState& state, QObject* owner);

}  // namespace reelcraft
