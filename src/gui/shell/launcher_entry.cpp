/*
 * A timer drives Refresh, which gathers the state of the queue and of the direct conversion, lets
 * work_ reduce them to one progress value and passes it to launcherEntry. That class compares it
 * with the last value and emits a signal only on a change, so an idle application puts no traffic
 * on the bus.
 */
#include "gui/shell/launcher_entry.h"

#include <utility>

#include <QDBusError>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

#include "core/logging.h"
#include "gui/shell/app_state.h"

namespace reelcraft {
namespace {

// The docks listen for the signal on any path; this one is the application's own.
constexpr auto kPath = "/io/reelcraft/Reelcraft/LauncherEntry";
constexpr auto kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

launcherEntry::launcherEntry(const QString& desktopFileName, std::optional<QDBusConnection> bus)
    : appURI_(QStringLiteral("application://") + desktopFileName + QStringLiteral(".desktop")),
      bus_(std::move(bus)) {}

bool launcherEntry::connected() {
  if (!bus_) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      if (!failureLogged_) {
        failureLogged_ = true;
        logging::Debug(logging::UI, "launcher progress unavailable: no session bus");
      }
      return false;
    }
    bus_ = QDBusConnection::sessionBus();
  }
  if (!bus_->isConnected()) {
    if (!failureLogged_) {
      failureLogged_ = true;
      logging::Debug(logging::UI, "launcher progress unavailable: %s",
                     bus_->lastError().isValid() ? bus_->lastError().message().toStdString()
                                                 : std::string("no session bus"));
    }
    return false;
  }
  return true;
}

void launcherEntry::Show(const launcherProgress& shown) {
  if (shown == sent_) {
    return;
  }
  // The value is recorded before the bus is checked, so without a bus an unchanged value ends at
  // the comparison above and does not try the connection at every tick.
  sent_ = shown;
  if (!connected()) {
    return;
  }
  QDBusMessage update = QDBusMessage::createSignal(
      QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), shown.progress);
  properties.insert(QStringLiteral("progress-visible"), shown.progressVisible);
  // The cast fixes the type inside the variant, and so on the bus, at a signed 64-bit integer.
  properties.insert(QStringLiteral("count"), static_cast<qint64>(shown.count));
  properties.insert(QStringLiteral("count-visible"), shown.countVisible);
  update << appURI_ << properties;
  bus_->send(update);
}

launcherProgressFeed::launcherProgressFeed(appState& state, launcherEntry entry, QObject* owner)
    : QObject(owner), state_(state), entry_(std::move(entry)) {
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, state_.whileAlive([this] { Refresh(); }));
  timer_.start();
}

launcherProgressFeed::~launcherProgressFeed() {
  // A default value clears the icon; nothing is sent if that was already the last one.
  entry_.Show({});
}

void launcherProgressFeed::Refresh() {
  const bool directBusy = state_.convertBusy();
  const double directPercent = directBusy ? state_.directConvert().convertProgress() : 0;
  std::vector<queue::JobRef> jobs;
  bool queueRunning = false;
  // Without a queue the job list stays empty and only the direct conversion counts.
  if (const queue::Queue* jobQueue = state_.jobQueue()) {
    const queue::QueueStats stats = jobQueue->Stats();
    queueRunning = jobQueue->IsRunning();
    // Only work under way needs the jobs themselves.
    if (stats.running > 0 || (queueRunning && stats.pending > 0)) {
      // A stopped queue with three pending jobs and none running skips this copy; a job still
      // running after the queue has stopped does not.
      jobs = jobQueue->List();
    }
  }
  entry_.Show(work_.Update(jobs, queueRunning, directBusy, directPercent));
}

void followWorkOnLauncher(appState& state, QObject* owner) {
  // The feed is not leaked: as a QObject child it is deleted with its owner.
  new launcherProgressFeed(state, launcherEntry(QGuiApplication::desktopFileName()), owner);
}

}  // namespace reelcraft
