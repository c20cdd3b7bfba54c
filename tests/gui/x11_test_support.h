#pragma once

// Helpers of the tests that run the real executable on a real X server (an XServer of
// x_server.h): the environment the application gets there, launching it, waiting for its log,
// finding its window, clicking into it and the window manager's close request.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"
#include "x_server.h"

namespace reelcraft::testing {

using namespace std::chrono_literals;

// The few libxcb calls the helpers below make, through libxcb loaded at run time (the test
// programs do not link it); the header only lends the types. Loaded for good (RTLD_NODELETE):
// libXau keeps the name of the authority file in a buffer of its own, which an unloaded
// library would leave unreachable, and the leak check would count it.
class XcbLibrary {
 public:
  XcbLibrary() : handle_(::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_ == nullptr) {
      return;
    }
    loaded_ =
        load(connect, "xcb_connect") && load(hasError, "xcb_connection_has_error") &&
        load(disconnect, "xcb_disconnect") && load(internAtom, "xcb_intern_atom") &&
        load(internAtomReply, "xcb_intern_atom_reply") &&
        load(sendEvent, "xcb_send_event_checked") && load(requestCheck, "xcb_request_check") &&
        load(getSetup, "xcb_get_setup") && load(rootsIterator, "xcb_setup_roots_iterator") &&
        load(queryTree, "xcb_query_tree") && load(queryTreeReply, "xcb_query_tree_reply") &&
        load(treeChildren, "xcb_query_tree_children") &&
        load(treeChildrenLength, "xcb_query_tree_children_length") &&
        load(getProperty, "xcb_get_property") && load(getPropertyReply, "xcb_get_property_reply") &&
        load(propertyValue, "xcb_get_property_value") &&
        load(propertyValueLength, "xcb_get_property_value_length");
  }
  ~XcbLibrary() {
    if (handle_ != nullptr) {
      ::dlclose(handle_);
    }
  }
  XcbLibrary(const XcbLibrary&) = delete;
  XcbLibrary& operator=(const XcbLibrary&) = delete;

  // Empty when every call is there, else why not.
  std::string why() const {
    return handle_ == nullptr ? "libxcb.so.1 cannot be loaded"
                              : (loaded_ ? "" : "libxcb lacks a function");
  }

  // The atom of that name, 0 when the server gave none.
  xcb_atom_t atom(xcb_connection_t* conn, const char* name) const {
    xcb_intern_atom_reply_t* reply = internAtomReply(
        conn, internAtom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
  }

  // The bytes of a window's property, empty when it has none.
  std::string property(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t name) const {
    xcb_get_property_reply_t* reply = getPropertyReply(
        conn, getProperty(conn, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string value;
    if (reply != nullptr) {
      value.assign(static_cast<const char*>(propertyValue(reply)),
                   static_cast<size_t>(propertyValueLength(reply)));
    }
    std::free(reply);
    return value;
  }

  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) hasError = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_send_event_checked) sendEvent = nullptr;
  decltype(&xcb_request_check) requestCheck = nullptr;
  decltype(&xcb_get_setup) getSetup = nullptr;
  decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
  decltype(&xcb_query_tree) queryTree = nullptr;
  decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
  decltype(&xcb_query_tree_children) treeChildren = nullptr;
  decltype(&xcb_query_tree_children_length) treeChildrenLength = nullptr;
  decltype(&xcb_get_property) getProperty = nullptr;
  decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
  decltype(&xcb_get_property_value) propertyValue = nullptr;
  decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;

 private:
  template <typename Function>
  bool load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(::dlsym(handle_, name));
    return function != nullptr;
  }

  void* handle_;
  bool loaded_ = false;
};

// Sends the window manager's close request to a window: the ClientMessage WM_PROTOCOLS /
// WM_DELETE_WINDOW with CurrentTime, as a window manager or any other client sends it.
// Returns an error text, empty on success.
inline std::string RequestClose(const std::string& display, const std::string& windowId) {
  const auto window = static_cast<xcb_window_t>(std::stoul(windowId));
  const XcbLibrary xcb;
  if (!xcb.why().empty()) {
    return xcb.why();
  }
  std::string error;
  xcb_connection_t* conn = xcb.connect(display.c_str(), nullptr);
  if (xcb.hasError(conn) != 0) {
    error = "cannot connect to " + display;
  } else {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = xcb.atom(conn, "WM_PROTOCOLS");
    message.data.data32[0] = xcb.atom(conn, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so the request has reached the server before the connection closes (a request
    // still in flight at disconnection may be dropped).
    if (xcb_generic_error_t* failed =
            xcb.requestCheck(conn, xcb.sendEvent(conn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char*>(&message)))) {
      std::free(failed);
      error = "the server refused the close request";
    }
  }
  xcb.disconnect(conn);
  return error;
}

// The top-level window of process `pid` titled `title` (its _NET_WM_PID and WM_NAME), mapped
// or not, as a client without a window manager finds it: 0 while there is none. `error` says
// why when the server cannot be asked.
inline xcb_window_t FindWindowOfProcess(const std::string& display, pid_t pid,
                                        const std::string& title, std::string& error) {
  const XcbLibrary xcb;
  if (error = xcb.why(); !error.empty()) {
    return 0;
  }
  xcb_window_t found = 0;
  xcb_connection_t* conn = xcb.connect(display.c_str(), nullptr);
  if (xcb.hasError(conn) != 0) {
    error = "cannot connect to " + display;
  } else {
    const xcb_atom_t pidAtom = xcb.atom(conn, "_NET_WM_PID");
    const xcb_window_t root = xcb.rootsIterator(xcb.getSetup(conn)).data->root;
    if (xcb_query_tree_reply_t* tree =
            xcb.queryTreeReply(conn, xcb.queryTree(conn, root), nullptr)) {
      const xcb_window_t* children = xcb.treeChildren(tree);
      for (int i = 0; i < xcb.treeChildrenLength(tree) && found == 0; ++i) {
        const std::string ownPid = xcb.property(conn, children[i], pidAtom);
        std::uint32_t value = 0;
        if (ownPid.size() == sizeof(value)) {
          std::memcpy(&value, ownPid.data(), sizeof(value));
        }
        if (value == static_cast<std::uint32_t>(pid) &&
            xcb.property(conn, children[i], XCB_ATOM_WM_NAME) == title) {
          found = children[i];
        }
      }
      std::free(tree);
    }
  }
  xcb.disconnect(conn);
  return found;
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

// The real executable started with `args` in the environment `env`, its output collected on a
// thread of its own until it ends or `limit` passes; ended() is ready then. On every way out
// the application is killed and the thread joined before its Process goes.
class LaunchedApp {
 public:
  LaunchedApp(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env,
              std::chrono::seconds limit) {
    std::vector<std::string> argv = {ReelcraftBinary().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    app_ = process::Process::Start({.argv = argv,
                                    .output = process::Output::Capture,
                                    .errorOutput = process::ErrorOutput::Capture,
                                    .extraEnv = env});
    pump_ = std::thread(
        [this, limit] { ended_.set_value(app_.Pump({}, {}, process::DeadlineIn(limit))); });
  }
  ~LaunchedApp() {
    app_.Kill();
    pump_.join();
  }
  LaunchedApp(const LaunchedApp&) = delete;
  LaunchedApp& operator=(const LaunchedApp&) = delete;

  bool started() const { return app_.started(); }
  pid_t pid() const { return app_.pid(); }
  // Ready once the application has ended; its get() gives how it ended.
  std::future<process::Result>& ended() { return future_; }

 private:
  process::Process app_;
  std::promise<process::Result> ended_;
  std::future<process::Result> future_ = ended_.get_future();
  std::thread pump_;
};

// How often `line` stands in `text`.
inline size_t CountOf(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++n;
  }
  return n;
}

// Waits until the log holds `line` at least `times` times; false when the application ends
// first or `limit` passes.
inline bool WaitForLogLine(const std::filesystem::path& log, const std::string& line,
                           const std::future<process::Result>& ended, std::chrono::seconds limit,
                           size_t times = 1) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (CountOf(ReadFile(log), line) < times) {
    if (std::chrono::steady_clock::now() > giveUp ||
        ended.wait_for(0s) == std::future_status::ready) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Runs xdotool with `args` on that display: what it wrote, or "error: " and why it failed.
inline std::string Xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const process::Result ran = process::Run(
      {.argv = std::move(args), .extraEnv = {{"DISPLAY", display}}}, {}, process::DeadlineIn(60s));
  return ran.ok() ? ran.out : "error: " + ran.error;
}

// The visible window of that process with that title, waiting for it; a window that goes away
// during the search (a dialog closing) fails xdotool, so it searches again, up to five times.
// Empty when none shows, with `why` (when given) saying what the last search said.
inline std::string FindWindowSearchingAgain(const std::string& display, pid_t pid,
                                            const std::string& title, std::string* why = nullptr) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string found =
        Xdotool(display, {"search", "--all", "--sync", "--onlyvisible", "--pid",
                          std::to_string(pid), "--name", "^" + title + "$"});
    if (!found.empty() && !found.starts_with("error")) {
      return found.substr(0, found.find('\n'));
    }
    if (why != nullptr) {
      *why = found;
    }
    std::this_thread::sleep_for(200ms);
  }
  return {};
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
