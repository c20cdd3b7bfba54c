#pragma once

// A session bus of the test's own for the D-Bus tests.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include "test_support.h"

namespace reelcraft::testing {

// A dbus-daemon of the test's own, listening on a socket in the test's folder and ended with
// SIGTERM with the test, so that it removes its socket and nothing is left under /tmp.
class PrivateBus {
 public:
  PrivateBus() {
    const QString listen =
        QStringLiteral("unix:path=") + QString::fromStdString((dir_ / "bus").string());
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address"),
                          QStringLiteral("--address=") + listen});
    daemon_.start();
    if (daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000)) {
      daemon_.kill();
      daemon_.waitForFinished(10000);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }
  QDBusConnection connect(const QString& name) const {
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  TempDir dir_;
  QProcess daemon_;
  QString address_;
};

}  // namespace reelcraft::testing
