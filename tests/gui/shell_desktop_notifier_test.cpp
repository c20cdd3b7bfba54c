// Desktop notifications against a private session bus (dbus-daemon) with a small recording
// notification service; without the service and without a bus, one log line and no more.

#include "gui/shell/desktop_notifier.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/convert/job_creation.h"
#include "media_fixtures.h"
#include "private_bus.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace reelcraft {
namespace {

using testing::PrivateBus;
using testing::ShellLog;

// org.freedesktop.Notifications as a desktop offers it, writing down what it was asked.
class RecordingService : public QDBusVirtualObject {
 public:
  // Filled by position in handleMessage, so the order of these fields must match the order in
  // which the arguments are picked there.
  struct Note {
    QString app;
    QString icon;
    QString summary;
    QString body;
  };

  // Qt calls this for each message sent to the registered path. Returning false leaves the message
  // unhandled, so anything but a Notify with its eight arguments gets an error from Qt and is not
  // recorded.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) {
      return false;
    }
    const QList<QVariant> args = message.arguments();
    // Argument 1, the id of a notification to replace, is skipped, as are the actions, hints and
    // timeout in 5 to 7.
    notes.push_back(
        {args[0].toString(), args[2].toString(), args[3].toString(), args[4].toString()});
    // Notify must answer with an unsigned id. The note is already stored, so the size gives 1 for
    // the first, 2 for the second, and never the 0 that the protocol rules out.
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(notes.size()))));
    return true;
  }
  QString introspect(const QString& /*path*/) const override { return {}; }

  // In order of arrival; the tests wait for the first entry before they read it.
  std::vector<Note> notes;
};

// A half-second clip in `dir`, described as the loader would.
videoSource shortClip(const testing::TempDir& dir) {
  // One spec feeds both the generated file and the fields below, so the description can't drift
  // from the clip on disk.
  testing::MediaFixture spec;
  spec.duration = 0.5;
  videoSource src;
  src.Path = testing::MakeMediaFixture(dir.path(), "clip.mp4", spec).string();
  src.DisplayName = "clip.mp4";
  src.Width = spec.width;
  src.Height = spec.height;
  src.Duration = spec.duration;
  return src;
}

class DesktopNotifierTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so without a bus a test is reported as
  // skipped, not failed.
  void SetUp() override {
    if (bus.address().isEmpty()) {
      GTEST_SKIP() << "dbus-daemon could not start a private session bus";
    }
  }
  // Has to run before the notification is sent. The test of the missing service leaves it out on
  // purpose.
  void offerService() {
    service = bus.connect(QStringLiteral("notification-service"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder));
  }
  // Qt keeps connections by name for the whole process; dropping this one lets the next test open
  // the same name on its own bus.
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
  }

  // Declared first, so destroyed last: the bus outlives the connection, and the recorder outlives
  // the connection it is registered on.
  PrivateBus bus;
  RecordingService recorder;
  // Not connected until offerService assigns a real connection.
  QDBusConnection service{QString()};
};

TEST_F(DesktopNotifierTest, TheServiceGetsTheNotification) {
  offerService();
  desktopNotifier notifier(bus.connect(QStringLiteral("client")));
  notifier.Notify(QStringLiteral("Queue finished: 2 completed, 1 failed"), QStringLiteral("body"));
  ASSERT_TRUE(RunUntil([&] { return !recorder.notes.empty(); }));
  EXPECT_EQ(recorder.notes[0].app, QStringLiteral("Reelcraft"));
  EXPECT_EQ(recorder.notes[0].icon, QStringLiteral("io.reelcraft.Reelcraft"));
  EXPECT_EQ(recorder.notes[0].summary, QStringLiteral("Queue finished: 2 completed, 1 failed"));
  EXPECT_EQ(recorder.notes[0].body, QStringLiteral("body"));
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

TEST_F(DesktopNotifierTest, WithoutTheServiceOrABusOneLineIsLogged) {
  ShellLog log;
  {
    desktopNotifier notifier(bus.connect(QStringLiteral("lonely")));
    notifier.Notify(QStringLiteral("one"), {});
    notifier.Notify(QStringLiteral("two"), {});
    // Waits for the first line, then settles, so that a second line from the second Notify would
    // have time to show up before the count.
    ASSERT_TRUE(RunUntil([&] { return !log.Messages(logging::UI).empty(); }));
    testing::Settle();
    const std::vector<std::string> lines = log.Messages(logging::UI);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("desktop notifications unavailable: ")) << lines[0];
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
  }
  // Leaves the line logged above out of what Since returns.
  log.Mark();
  // Must come before the notifier, which is given no connection here and has to find the session
  // bus itself.
  testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  desktopNotifier notifier;
  notifier.Notify(QStringLiteral("one"), {});
  notifier.Notify(QStringLiteral("two"), {});
  EXPECT_EQ(log.Since(),
            (std::vector<std::string>{"[UI] desktop notifications unavailable: no session bus"}));
}

// The whole way: a real queued conversion runs dry and the desktop is told once.
TEST_F(DesktopNotifierTest, TheQueueRunningDryIsToldOnce) {
  offerService();
  // Set before the shell is built, so that its notifications go to the private bus and not to the
  // desktop of whoever runs the test.
  testing::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.address().toStdString());
  testing::TempDir dir;
  const videoSource src = shortClip(dir);

  Shell shell;
  ASSERT_TRUE(addConvertToQueue(*shell.state->jobQueue(), shell.screen->convert(), &src).ok());
  shell.state->jobQueue()->Start();
  ASSERT_TRUE(RunUntil([&] { return !recorder.notes.empty(); }));
  // Gives a repeated notification time to arrive; without it the count of one could pass too
  // early.
  testing::Settle();
  ASSERT_EQ(recorder.notes.size(), 1U);
  EXPECT_EQ(recorder.notes[0].summary, QStringLiteral("Queue finished: 1 completed, 0 failed"));
  EXPECT_EQ(shell.state->jobQueue()->List()[0]->Status, queue::JobStatus::Completed);
}

// A direct conversion that ends while another window has the focus is told on the desktop.
TEST_F(DesktopNotifierTest, AConversionEndingBehindAnotherWindowIsTold) {
  offerService();
  testing::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.address().toStdString());
  testing::TempDir dir;
  const videoSource src = shortClip(dir);

  Shell shell;
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  // Precondition of the case: the shell's window must not be the active one when the conversion
  // ends.
  ASSERT_FALSE(shell.window->isActiveWindow());
  ASSERT_TRUE(shell.state->directConvert().startConvert(shell.screen->convert(), &src));
  ASSERT_TRUE(RunUntil([&] { return !recorder.notes.empty(); }));
  EXPECT_EQ(recorder.notes[0].summary, QStringLiteral("Conversion finished"));
  EXPECT_EQ(recorder.notes[0].body.toStdString(),
            "Saved " + shell.screen->convert().OutputPath(src.Path));
}

}  // namespace
}  // namespace reelcraft
