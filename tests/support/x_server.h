#pragma once

// An X server of the test's own (Xvfb), for tests that run real X11 clients: the
// application, ffplay, xdotool.

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/process.h"

namespace reelcraft::testing {

// An Xvfb of its own, on the first free display, for the object's lifetime. It is ended with
// SIGTERM, so it removes its socket under /tmp/.X11-unix (a killed server leaves it behind);
// SIGKILL only when it does not end within 10 s.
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
    // Opened before the pump thread may reap the server, so it can only ever reach that server.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, process_.pid(), 0));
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
    wake_.wait_for(lock, std::chrono::seconds(30),
                   [this] { return ended_ || out_.find('\n') != std::string::npos; });
    if (!ended_ && out_.find('\n') != std::string::npos) {
      display_ = ":" + out_.substr(0, out_.find('\n'));
    } else if (!ended_) {
      why_ = "Xvfb named no display";
    }
  }
  ~XServer() {
    if (pidFd_ >= 0) {
      ::syscall(SYS_pidfd_send_signal, pidFd_, SIGTERM, nullptr, 0);
      std::unique_lock lock(mu_);
      wake_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_; });
    }
    stop_.request_stop();
    if (pump_.joinable()) {
      pump_.join();
    }
    if (pidFd_ >= 0) {
      ::close(pidFd_);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty when no server runs; then why() says why.
  const std::string& display() const { return display_; }
  std::string why() const {
    std::lock_guard lock(mu_);
    return why_;
  }
  pid_t pid() const { return process_.pid(); }

 private:
  process::Process process_;
  int pidFd_ = -1;
  std::stop_source stop_;
  std::thread pump_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::string out_;  // guarded by mu_
  bool ended_ = false;
  std::string why_;
  std::string display_;
};

}  // namespace reelcraft::testing
