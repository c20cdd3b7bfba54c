#pragma once

// Helpers of the tests that run the real executable on a real X server (an XServer of
// x_server.h): the environment the application gets there, finding its window, clicking into
// it and the window manager's close request.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"
#include "x_server.h"

namespace reelcraft::testing {

using namespace std::chrono_literals;

// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW) to a window,
// through libxcb loaded at run time (the test programs do not link it). Returns an error text,
// empty on success.
inline std::string RequestClose(const std::string& display, const std::string& windowId) {
  const auto window = static_cast<std::uint32_t>(std::stoul(windowId));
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

// The sanitizer builds' leak check for the application, with a file of suppressions in dir:
// libraries that keep what they allocated until the process ends. libdbus, which Qt's X11
// platform loads, keeps a buffer; fontconfig keeps the font patterns Qt matched, which shows
// when the application is ended while it still looks fonts up (a loaded machine).
inline std::pair<std::string, std::string> ReelcraftLeakCheck(const std::filesystem::path& dir) {
  const std::filesystem::path suppressions = dir / "lsan.supp";
  WriteFile(suppressions, "leak:libdbus-1.so\nleak:libfontconfig.so\n");
  return {"LSAN_OPTIONS", "suppressions=" + suppressions.string() + ":print_suppressions=0"};
}

// The environment of the application on that display: X11 only, its log and storage in dir.
inline std::vector<std::pair<std::string, std::string>> ReelcraftX11Environment(
    const std::string& display, const std::filesystem::path& dir) {
  return {{"DISPLAY", display},
          {"WAYLAND_DISPLAY", ""},
          {"QT_QPA_PLATFORM", "xcb"},
          {"REELCRAFT_LOG_FILE", (dir / "reelcraft.log").string()},
          {"XDG_DATA_HOME", (dir / "data").string()},
          {"XDG_SESSION_TYPE", "x11"},
          ReelcraftLeakCheck(dir)};
}

// This test program run again on an X server of its own, through the application's X11
// environment and Qt's X11 platform, for the one disabled test `test` ("Suite.DISABLED_Name"):
// for tests of what only a real server shows. Fails the calling test when that test failed;
// false (with `skipped` saying why) when no server could be started.
inline bool RunDisabledTestOnX11(const std::string& test, std::string& skipped) {
  const XServer x;
  if (x.display().empty()) {
    skipped = "no X server could be started: " + x.why();
    return false;
  }
  const TempDir dir;
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : ReelcraftX11Environment(x.display(), dir.path())) {
    env[name] = value;
  }
  env["REELCRAFT_TEST_PLATFORM"] = "xcb";
  const RunResult run = RunProgram(
      {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test}, env);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  return true;
}

// The id of the visible window with exactly that title (of that process, when pid is given),
// waiting for it to be mapped; empty when none shows within 30 s.
inline std::string FindWindow(const std::string& display, const std::string& title, pid_t pid = 0) {
  // --all: the window must match every condition given, not any of them.
  std::vector<std::string> argv = {"xdotool", "search", "--all", "--sync", "--onlyvisible"};
  if (pid > 0) {
    argv.insert(argv.end(), {"--pid", std::to_string(pid)});
  }
  argv.insert(argv.end(), {"--name", "^" + title + "$"});
  const process::Result search = process::Run({.argv = argv, .extraEnv = {{"DISPLAY", display}}},
                                              {}, process::DeadlineIn(30s));
  return search.ok() ? search.out.substr(0, search.out.find('\n')) : std::string();
}

// The id of the visible window titled "Reelcraft", as FindWindow.
inline std::string FindMainWindow(const std::string& display, pid_t pid = 0) {
  return FindWindow(display, "Reelcraft", pid);
}

// Gives the window the keyboard focus and types the keys (xdotool's names, "Tab", "space",
// "ctrl+Return"). Returns an error text, empty on success.
inline std::string TypeInto(const std::string& display, const std::string& window,
                            const std::vector<std::string>& keys) {
  const process::Result focus = process::Run(
      {.argv = {"xdotool", "windowfocus", "--sync", window}, .extraEnv = {{"DISPLAY", display}}},
      {}, process::DeadlineIn(30s));
  if (!focus.ok()) {
    return "focus: " + focus.error;
  }
  std::vector<std::string> argv = {"xdotool", "key"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  const process::Result typed = process::Run({.argv = argv, .extraEnv = {{"DISPLAY", display}}}, {},
                                             process::DeadlineIn(30s));
  return typed.ok() ? std::string() : typed.error;
}

// A left click at (x, y) of the window. Returns an error text, empty on success.
inline std::string Click(const std::string& display, const std::string& window, int x, int y) {
  const process::Result click =
      process::Run({.argv = {"xdotool", "mousemove", "--window", window, std::to_string(x),
                             std::to_string(y), "click", "1"},
                    .extraEnv = {{"DISPLAY", display}}},
                   {}, process::DeadlineIn(30s));
  return click.ok() ? std::string() : click.error;
}

}  // namespace reelcraft::testing
