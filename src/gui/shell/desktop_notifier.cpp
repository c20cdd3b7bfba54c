/*
 * A notification becomes one asynchronous method call, and a watcher looks at the reply only for
 * an error. The connection is opened on first need and then kept. Local failures and error replies
 * share one flag, so whichever comes first is logged.
 */
#include "gui/shell/desktop_notifier.h"

#include <utility>

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include "core/logging.h"

namespace reelcraft {
namespace {

void logFailureOnce(bool& logged, const QString& why) {
  if (logged) {
    return;
  }
  logged = true;
  logging::Debug(logging::UI, "desktop notifications unavailable: %s", why.toStdString());
}

}  // namespace

desktopNotifier::desktopNotifier(std::optional<QDBusConnection> bus) : bus_(std::move(bus)) {}

void desktopNotifier::Notify(const QString& summary, const QString& body) {
  if (!bus_) {
    // bus_ stays empty on this path, so the next notification looks at the variable again.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      logFailureOnce(*failureLogged_, QStringLiteral("no session bus"));
      return;
    }
    bus_ = QDBusConnection::sessionBus();
  }
  if (!bus_->isConnected()) {
    const QString why = bus_->lastError().isValid() ? bus_->lastError().message()
                                                    : QStringLiteral("no session bus");
    logFailureOnce(*failureLogged_, why);
    return;
  }
  // The argument types form the call's D-Bus signature, so 0U must stay unsigned: a plain 0 would
  // be sent as a signed integer and no longer match.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
  // server's default).
  call << QStringLiteral("Reelcraft") << 0U << QStringLiteral("io.reelcraft.Reelcraft") << summary
       << body << QStringList() << QVariantMap() << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), QCoreApplication::instance());
  // The lambda holds the shared flag and not the notifier, which may be destroyed before the reply
  // arrives. The watcher belongs to the application object until then.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [logged = failureLogged_](QDBusPendingCallWatcher* done) {
                     if (done->isError()) {
                       logFailureOnce(*logged, done->error().message());
                     }
                     // Deletion is deferred because the watcher is still emitting this signal.
                     done->deleteLater();
                   });
}

}  // namespace reelcraft
