#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QApplication>

#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  // Offscreen, unless a test runs this program again on a real display (REELCRAFT_TEST_PLATFORM
  // names the platform then, "xcb").
  const QByteArray platform = qgetenv("REELCRAFT_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArrayLiteral("offscreen") : platform);
  const reelcraft::testing::ScopedTestTmpDir tmp;
  // Without a session runtime directory Qt makes /tmp/runtime-<user> and leaves it there: the
  // run gets one inside its own temporary directory (the applications it starts inherit it).
  std::optional<reelcraft::testing::ScopedEnv> runtimeDir;
  if (const char* session = std::getenv("XDG_RUNTIME_DIR");
      session == nullptr || *session == '\0') {
    const std::filesystem::path dir = tmp.path() / "runtime";
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    runtimeDir.emplace("XDG_RUNTIME_DIR", dir.string());
  }
  // A pane's play button opens the sound device: the tests play to ALSA's null device, never
  // to the machine's sound card (a test that wants another sets its own).
  std::optional<reelcraft::testing::ScopedEnv> audioDevice;
  if (std::getenv("REELCRAFT_AUDIO_DEVICE") == nullptr) {
    audioDevice.emplace("REELCRAFT_AUDIO_DEVICE", "null");
  }
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
