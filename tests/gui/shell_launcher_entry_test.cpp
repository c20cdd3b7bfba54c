// The progress on the launcher icon against a private session bus, heard as a dock hears it:
// the "Update" signal of com.canonical.Unity.LauncherEntry for the application's desktop
// file, sent when what it shows changes, during a real queue run and a real direct
// conversion, and cleared when they end; without a session bus, nothing and one log line.

#include "gui/shell/launcher_entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "core/convert/job_creation.h"
#include "media_fixtures.h"
#include "private_bus.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace reelcraft {
namespace {

using testing::PrivateBus;
using testing::RunUntil;

// One "Update" as a dock reads it.
struct update {
  QString path;
  QString app;
  double progress = 0;
  bool progressVisible = false;
  qint64 count = 0;
  bool countVisible = false;
};

class UpdateListener : public QObject {
  Q_OBJECT

 public:
  explicit UpdateListener(QDBusConnection bus) : bus_(std::move(bus)) {
    listening =
        bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                     QStringLiteral("Update"), this, SLOT(onUpdate(QDBusMessage)));
  }

  bool listening = false;
  std::vector<update> updates;

 public Q_SLOTS:
  void onUpdate(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2) {
      return;
    }
    const auto props = qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>());
    updates.push_back({message.path(), args[0].toString(),
                       props.value(QStringLiteral("progress")).toDouble(),
                       props.value(QStringLiteral("progress-visible")).toBool(),
                       props.value(QStringLiteral("count")).toLongLong(),
                       props.value(QStringLiteral("count-visible")).toBool()});
  }

 private:
  QDBusConnection bus_;
};

// What the updates of one run of work must look like: at least one showing progress, the
// progress never going back, and a last one that shows nothing.
void expectOneRun(const std::vector<update>& updates) {
  ASSERT_GE(updates.size(), 2U);
  EXPECT_TRUE(updates.front().progressVisible);
  for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
    EXPECT_TRUE(updates[i].progressVisible) << i;
    EXPECT_GE(updates[i].progress, 0) << i;
    EXPECT_LE(updates[i].progress, 1) << i;
    if (i > 0) {
      EXPECT_GE(updates[i].progress, updates[i - 1].progress) << i;
    }
  }
  EXPECT_FALSE(updates.back().progressVisible);
  EXPECT_FALSE(updates.back().countVisible);
  for (const update& u : updates) {
    EXPECT_EQ(u.app, QStringLiteral("application://io.reelcraft.Reelcraft.desktop"));
  }
}

class LauncherEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().isEmpty()) {
      GTEST_SKIP() << "dbus-daemon could not start a private session bus";
    }
    listener = std::make_unique<UpdateListener>(bus.connect(QStringLiteral("dock")));
    ASSERT_TRUE(listener->listening);
  }
  void TearDown() override {
    listener.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
  }
  launcherEntry entry() const {
    return launcherEntry(QStringLiteral("io.reelcraft.Reelcraft"),
                         bus.connect(QStringLiteral("app")));
  }

  PrivateBus bus;
  std::unique_ptr<UpdateListener> listener;
};

TEST_F(LauncherEntryTest, WhatChangesIsSentOnce) {
  launcherEntry icon = entry();
  icon.Show({});  // nothing shown at first: nothing to send
  const launcherProgress half{
      .progressVisible = true, .progress = 0.5, .countVisible = true, .count = 2};
  icon.Show(half);
  icon.Show(half);
  icon.Show({});
  ASSERT_TRUE(RunUntil([&] { return listener->updates.size() >= 2; }));
  testing::Settle();
  ASSERT_EQ(listener->updates.size(), 2U);
  const update& shown = listener->updates[0];
  EXPECT_EQ(shown.app, QStringLiteral("application://io.reelcraft.Reelcraft.desktop"));
  EXPECT_EQ(shown.progress, 0.5);
  EXPECT_TRUE(shown.progressVisible);
  EXPECT_EQ(shown.count, 2);
  EXPECT_TRUE(shown.countVisible);
  EXPECT_FALSE(listener->updates[1].progressVisible);
  EXPECT_FALSE(listener->updates[1].countVisible);
}

// A clip of a few seconds, described as the loader would.
videoSource clip(const testing::TempDir& dir) {
  testing::MediaFixture spec;
  spec.duration = 4;
  videoSource src;
  src.Path = testing::MakeMediaFixture(dir.path(), "clip.mp4", spec).string();
  src.DisplayName = "clip.mp4";
  src.Width = spec.width;
  src.Height = spec.height;
  src.Duration = spec.duration;
  return src;
}

TEST_F(LauncherEntryTest, AQueueRunAndADirectConversionShowTheirProgressAndClearIt) {
  testing::TempDir dir;
  const videoSource src = clip(dir);
  testing::Shell shell;
  // Looked at as often as the test's loop turns, so that short runs are seen on their way.
  auto* feed = new launcherProgressFeed(*shell.state, entry(), shell.window.get());

  for (const char* name : {"first", "second"}) {
    shell.screen->convert().OutputBase = name;
    ASSERT_TRUE(addConvertToQueue(*shell.state->jobQueue(), shell.screen->convert(), &src).ok());
  }
  shell.state->jobQueue()->Start();
  ASSERT_TRUE(RunUntil([&] {
    feed->Refresh();
    return shell.state->jobQueue()->Stats().completed == 2 && !listener->updates.empty() &&
           !listener->updates.back().progressVisible;
  }));
  expectOneRun(listener->updates);
  EXPECT_EQ(listener->updates.front().count, 2);
  EXPECT_TRUE(std::any_of(listener->updates.begin(), listener->updates.end(),
                          [](const update& u) { return u.countVisible && u.count == 1; }));

  listener->updates.clear();
  shell.screen->convert().OutputBase = "direct";
  ASSERT_TRUE(shell.state->directConvert().startConvert(shell.screen->convert(), &src));
  ASSERT_TRUE(RunUntil([&] {
    feed->Refresh();
    return !shell.state->convertBusy() && !listener->updates.empty() &&
           !listener->updates.back().progressVisible;
  }));
  expectOneRun(listener->updates);
  EXPECT_FALSE(listener->updates.front().countVisible);
  EXPECT_TRUE(std::any_of(listener->updates.begin(), listener->updates.end(),
                          [](const update& u) { return u.progress > 0.5; }));
}

TEST(LauncherEntryWithoutBusTest, NothingIsSentAndOneLineIsLogged) {
  testing::ShellLog log;
  testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  launcherEntry icon(QStringLiteral("io.reelcraft.Reelcraft"));
  icon.Show({.progressVisible = true, .progress = 0.1, .countVisible = false, .count = 0});
  icon.Show({.progressVisible = true, .progress = 0.2, .countVisible = false, .count = 0});
  icon.Show({});
  EXPECT_EQ(log.Since(),
            (std::vector<std::string>{"[UI] launcher progress unavailable: no session bus"}));
}

}  // namespace
}  // namespace reelcraft

#include "shell_launcher_entry_test.moc"
