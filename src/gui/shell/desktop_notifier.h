#pragma once

// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications), for news the user may miss while working elsewhere: the
// queue has run dry, a conversion finished behind another window. Without a session bus or
// without the service, the first failure is logged under [UI] and the rest stay quiet; nothing
// is shown instead.
//
// Thread contract: GUI thread only. Calls are asynchronous: the GUI never waits for the bus.

#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QString>

namespace reelcraft {

class desktopNotifier {
 public:
  // On `bus`, or else on the session bus named by DBUS_SESSION_BUS_ADDRESS, connected at the
  // first notification (without that variable there is none: nothing is started to make one).
  explicit desktopNotifier(std::optional<QDBusConnection> bus = std::nullopt);

  void Notify(const QString& summary, const QString& body);

 private:
  std::optional<QDBusConnection> bus_;
  // Set once a failure has been logged; shared with replies still on their way.
  std::shared_ptr<bool> failureLogged_ = std::make_shared<bool>(false);
};

}  // namespace reelcraft
