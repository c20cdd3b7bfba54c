// The real executable on a real X server (Xvfb): it starts, shows the main menu in its
// window (a screenshot lands in test-output/ of the working directory), ends on the window
// manager's close request, runs its shutdown, exits 0 and leaves no process behind.
// Skipped, with the reason, where no X server can be started.

#include <dlfcn.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "core/process.h"
#include "gui/app_storage.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An Xvfb of its own, on the first free display, for the test's lifetime.
class XServer {
 public:
  XServer() {
    process_ = process::Process::Start({.argv = {"Xvfb", "-displayfd", "1", "-screen", "0",
                                                 "1280x800x24", "-nolisten", "tcp", "-noreset"},
                                        .output = process::Output::Stream,
                                        .errorOutput = process::ErrorOutput::Capture});
    if (!process_.started()) {
      why_ = "Xvfb cannot be started";
      return;
    }
    pump_ = std::thread([this] {
      process::Result result = process_.Pump(
          [this](std::string_view chunk) {
            std::lock_guard lock(mu_);
            out_ += chunk;
            wake_.notify_all();
          },
          stop_.get_token());
      std::lock_guard lock(mu_);
      ended_ = true;
      why_ = "Xvfb ended: " + result.error + " " + result.err;
      wake_.notify_all();
    });
    std::unique_lock lock(mu_);
    wake_.wait_for(lock, 30s, [this] { return ended_ || out_.find('\n') != std::string::npos; });
    if (!ended_ && out_.find('\n') != std::string::npos) {
      display_ = ":" + out_.substr(0, out_.find('\n'));
    } else if (!ended_) {
      why_ = "Xvfb named no display";
    }
  }
  ~XServer() {
    stop_.request_stop();
    if (pump_.joinable()) {
      pump_.join();
    }
  }

  // ":N", or empty when no server runs; then why() says why.
  const std::string& display() const { return display_; }
  std::string why() const {
    std::lock_guard lock(mu_);
    return why_;
  }
  pid_t pid() const { return process_.pid(); }

 private:
  process::Process process_;
  std::stop_source stop_;
  std::thread pump_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::string out_;  // guarded by mu_
  bool ended_ = false;
  std::string why_;
  std::string display_;
};

// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW) to a window,
// through libxcb loaded at run time. Returns an error text, empty on success.
std::string requestClose(const std::string& display, std::uint32_t window) {
  void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) {
    return "libxcb.so.1 cannot be loaded";
  }
  struct Cookie {
    unsigned int sequence;
  };
  struct AtomReply {
    std::uint8_t responseType, pad0;
    std::uint16_t sequence;
    std::uint32_t length, atom;
  };
  struct ClientMessage {  // the X11 ClientMessage event, 32 bytes
    std::uint8_t responseType = 33, format = 32;
    std::uint16_t sequence = 0;
    std::uint32_t window = 0, type = 0;
    std::uint32_t data[5] = {};
  };
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using InternAtom = Cookie (*)(void*, std::uint8_t, std::uint16_t, const char*);
  using InternAtomReply = AtomReply* (*)(void*, Cookie, void**);
  using SendEvent = Cookie (*)(void*, std::uint8_t, std::uint32_t, std::uint32_t, const char*);
  using RequestCheck = void* (*)(void*, Cookie);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
  auto internAtom = reinterpret_cast<InternAtom>(::dlsym(xcb, "xcb_intern_atom"));
  auto internAtomReply = reinterpret_cast<InternAtomReply>(::dlsym(xcb, "xcb_intern_atom_reply"));
  auto sendEvent = reinterpret_cast<SendEvent>(::dlsym(xcb, "xcb_send_event_checked"));
  auto requestCheck = reinterpret_cast<RequestCheck>(::dlsym(xcb, "xcb_request_check"));
  auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
  if (!connect || !hasError || !internAtom || !internAtomReply || !sendEvent || !requestCheck ||
      !disconnect) {
    ::dlclose(xcb);
    return "libxcb lacks a function";
  }
  std::string error;
  void* conn = connect(display.c_str(), nullptr);
  if (hasError(conn) != 0) {
    error = "cannot connect to " + display;
  } else {
    auto atom = [&](const char* name) {
      AtomReply* reply = internAtomReply(
          conn, internAtom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
      const std::uint32_t value = reply != nullptr ? reply->atom : 0;
      std::free(reply);
      return value;
    };
    ClientMessage message;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data[0] = atom("WM_DELETE_WINDOW");
    // Checked, so the request has reached the server before the connection closes (a request
    // still in flight at disconnection may be dropped).
    if (void* failed = requestCheck(
            conn, sendEvent(conn, 0, window, 0, reinterpret_cast<const char*>(&message)))) {
      std::free(failed);
      error = "the server refused the close request";
    }
  }
  disconnect(conn);
  ::dlclose(xcb);
  return error;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// How many pixels of the picture have exactly that colour.
int countColour(const QImage& image, QColor colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
  }
  return count;
}

TEST(EndToEndTest, StartsShowsTheMenuAndClosesCleanlyOnACloseRequest) {
  XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  // Orphans of the application become this process's children, so none can hide.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  testing::TempDir dir;
  const fs::path log = dir / "reelcraft.log";
  // Something a previous run left in the application's storage directory.
  const fs::path storage = dir / "data" / std::string(kAppID);
  fs::create_directories(storage);
  testing::WriteFile(storage / "stale.txt", "from an earlier run");

  // Sanitizer builds: libdbus, which Qt's X11 platform loads, keeps a buffer at exit.
  const fs::path suppressions = dir / "lsan.supp";
  testing::WriteFile(suppressions, "leak:libdbus-1.so\n");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"DISPLAY", x.display()},
      {"WAYLAND_DISPLAY", ""},
      {"QT_QPA_PLATFORM", "xcb"},
      {"REELCRAFT_LOG_FILE", log.string()},
      {"XDG_DATA_HOME", (dir / "data").string()},
      {"XDG_SESSION_TYPE", "x11"},
      {"LSAN_OPTIONS", "suppressions=" + suppressions.string() + ":print_suppressions=0"}};
  process::Process app = process::Process::Start({.argv = {testing::ReelcraftBinary().string()},
                                                  .output = process::Output::Capture,
                                                  .errorOutput = process::ErrorOutput::Capture,
                                                  .extraEnv = env});
  ASSERT_TRUE(app.started());
  std::optional<process::Result> result;
  std::thread pump([&] { result = app.Pump({}, {}, process::DeadlineIn(120s)); });
  // On an early way out the application is killed, so the test never waits for it.
  struct Joiner {
    std::thread& t;
    process::Process& p;
    ~Joiner() {
      if (t.joinable()) {
        p.Kill();
        t.join();
      }
    }
  } joiner{pump, app};

  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (testing::ReadFile(log).find("[UI] main menu rendered with 8 modules") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(testing::ReadFile(log).find("[UI] main menu rendered with 8 modules"),
            std::string::npos)
      << testing::ReadFile(log);
  EXPECT_FALSE(fs::exists(storage));

  const process::Result search = process::Run(
      {.argv = {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Reelcraft$"},
       .extraEnv = {{"DISPLAY", x.display()}}},
      {}, process::DeadlineIn(30s));
  ASSERT_TRUE(search.ok()) << search.error;
  const std::string window = firstLine(search.out);
  ASSERT_FALSE(window.empty());

  // The screen as the user sees it: mostly the dark background, a lit convert tile and the
  // green title. Painting may trail the window's appearance by a frame or two.
  const fs::path outputDir = fs::current_path() / "test-output";
  fs::create_directories(outputDir);
  const fs::path shot = outputDir / "end-to-end-main-menu.png";
  bool painted = false;
  for (int attempt = 0; attempt < 50 && !painted; ++attempt) {
    const process::Result grab = process::Run({.argv = {"import", "-window", "root", shot.string()},
                                               .extraEnv = {{"DISPLAY", x.display()}}},
                                              {}, process::DeadlineIn(30s));
    if (grab.startFailed) {
      std::cout << "no screenshot: ImageMagick's import is not installed\n";
      break;
    }
    ASSERT_TRUE(grab.ok()) << grab.error;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    const int all = image.width() * image.height();
    painted = countColour(image, QColor(0x8B, 0x44, 0xFF)) > 20'000 &&
              countColour(image, QColor(0x0B, 0x0F, 0x1A)) > all / 3 &&
              countColour(image, QColor(0x4C, 0xE8, 0x70)) > 100;
    if (!painted) {
      std::this_thread::sleep_for(100ms);
    }
  }
  if (fs::exists(shot)) {
    EXPECT_TRUE(painted) << "the screenshot does not show the main menu: " << shot;
    ::testing::Test::RecordProperty("screenshot", shot.string());
    std::cout << "screenshot: " << shot << "\n";
  }

  ASSERT_EQ(requestClose(x.display(), static_cast<std::uint32_t>(std::stoul(window))), "");
  pump.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok()) << result->error << "\n" << result->err;
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->err, "");
  const std::string logText = testing::ReadFile(log);
  EXPECT_NE(logText.find("[UI] shutting down"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("received signal"), std::string::npos);

  std::vector<int> children = testing::ChildProcesses();
  std::erase(children, static_cast<int>(x.pid()));
  EXPECT_TRUE(children.empty()) << "left behind: " << children.size();
}

}  // namespace
}  // namespace reelcraft
