#include "gui/app/run_gui.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDebug>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSvgRenderer>
#include <QThread>
#include <QTimer>

#include "core/app_icon.h"
#include "core/logging.h"
#include "core/media/temp_paths.h"
#include "gui/app/application.h"
#include "gui/convert/encoder_availability.h"
#include "gui/shell/app_state.h"
#include "gui/shell/app_storage.h"
#include "gui/shell/launcher_entry.h"
#include "gui/shell/main_window.h"
#include "gui/shell/modules_list.h"
#include "gui/shell/open_files.h"
#include "gui/shell/window_fit.h"
#include "gui/shell/x11_close_requests.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

// Qt's X11 platform calls exit() right after this warning, from the event loop: no window
// can be shown any more, and the event loop never comes back.
constexpr std::string_view kX11ConnectionBroke = "The X11 connection broke";

// The shutdown for a display that is gone, in place while the event loop runs. Only the GUI
// thread sets, clears and runs it.
std::function<void()>* displayLostShutdown = nullptr;

// While it lives, a broken X11 connection runs `shutdown` before the toolkit's exit, so that
// the work under way is stopped and cleaned up as after a closed window.
class DisplayLossShutdown {
 public:
  explicit DisplayLossShutdown(std::function<void()> shutdown) : shutdown_(std::move(shutdown)) {
    displayLostShutdown = &shutdown_;
  }
  ~DisplayLossShutdown() { displayLostShutdown = nullptr; }
  DisplayLossShutdown(const DisplayLossShutdown&) = delete;
  DisplayLossShutdown& operator=(const DisplayLossShutdown&) = delete;

  // Runs the shutdown once, on the GUI thread, when `text` is the toolkit's last word on a
  // broken connection.
  static void onWarning(const std::string& text) {
    // The thread is checked before the pointer is read: only the GUI thread may read it.
    if (!text.starts_with(kX11ConnectionBroke) || QCoreApplication::instance() == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread() ||
        displayLostShutdown == nullptr) {
      return;
    }
    std::function<void()> shutdown = std::move(*displayLostShutdown);
    displayLostShutdown = nullptr;
    shutdown();
  }

 private:
  std::function<void()> shutdown_;
};

// Qt's own diagnostics go to the log. A fatal one (no display to talk to, say) ends the
// process with a message and status 1 instead of an abort.
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const char* kind = "debug";
  switch (type) {
    case QtDebugMsg:
      kind = "debug";
      break;
    case QtInfoMsg:
      kind = "info";
      break;
    case QtWarningMsg:
      kind = "warning";
      break;
    case QtCriticalMsg:
      kind = "critical";
      break;
    case QtFatalMsg:
      kind = "fatal";
      break;
  }
  const std::string text = message.toStdString();
  const char* category = context.category != nullptr ? context.category : "default";
  logging::Debug(logging::UI, "Qt %s (%s): %s", kind, category, text);
  if (type == QtWarningMsg) {
    DisplayLossShutdown::onWarning(text);
  }
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "reelcraft: %s\n", text.c_str());
    logging::Close();
    std::_Exit(1);
  }
}

// Turns SIGTERM, SIGINT and SIGHUP into a close of the window that asks nothing, so the
// process ends the way a closed window ends it: shutdown runs and no child outlives it. The
// handler only writes one byte to a pipe that the event loop watches.
class SignalCloser {
 public:
  explicit SignalCloser(MainWindow* window) {
    if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
      logging::Debug(logging::SYS, "signal pipe failed: %s", std::strerror(errno));
      return;
    }
    writeFd_ = fds_[1];
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, window);
    QObject::connect(notifier_, &QSocketNotifier::activated, window, [this, window] {
      std::array<char, 16> drained{};
      int signal = 0;
      for (ssize_t n; (n = ::read(fds_[0], drained.data(), drained.size())) > 0;) {
        signal = static_cast<unsigned char>(drained[static_cast<size_t>(n) - 1]);
      }
      logging::Debug(logging::SYS, "received signal %d; closing the window", signal);
      window->closeNow();
    });
    struct sigaction action {};
    action.sa_handler = &SignalCloser::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    installed_ = true;
  }

  ~SignalCloser() {
    if (installed_) {
      for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
      }
    }
    writeFd_ = -1;
    delete notifier_;
    for (int fd : fds_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  SignalCloser(const SignalCloser&) = delete;
  SignalCloser& operator=(const SignalCloser&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

  static void onSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    if (writeFd_ >= 0) {
      [[maybe_unused]] const ssize_t n = ::write(writeFd_, &byte, 1);
    }
    errno = saved;
  }

  static inline volatile std::sig_atomic_t writeFd_ = -1;
  std::array<int, 2> fds_{-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, 3> previous_{};
  bool installed_ = false;
};

// Waits, for a bounded time, until the cancelled direct runs have ended: the process is about
// to end without the destructors that would wait for them.
void waitForDirectRuns(appState& state) {
  constexpr auto kBound = std::chrono::seconds(10);
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  while (state.directConvert().liveTasks() > 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// What a lost display runs in place of the shutdown after the event loop: the work under way
// is stopped and the temporary files are removed.
std::function<void()> shutdownForLostDisplay(appState& state, QTimer& refresher) {
  return [&state, &refresher] {
    logging::Debug(logging::SYS, "the display connection is lost; shutting down");
    refresher.stop();
    state.shutdown();
    // A direct run ends on its own task: it kills ffmpeg and removes its staged file.
    waitForDirectRuns(state);
    logging::Debug(logging::SYS, "removed %d temporary files", RemoveTemporaryFiles());
  };
}

// The SVG drawn at the usual icon sizes; a null icon when it cannot be drawn.
QIcon iconFromSvg(const std::string& content) {
  QSvgRenderer renderer(QByteArray(content.data(), static_cast<qsizetype>(content.size())));
  if (!renderer.isValid()) {
    return {};
  }
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The application's icon on the application and the window, when it can be drawn.
void applyAppIcon(MainWindow& window) {
  QIcon icon;
  if (const std::optional<utils::IconResource> resource = utils::LoadAppIcon()) {
    icon = iconFromSvg(resource->content);
  }
  if (!icon.isNull()) {
    QApplication::setWindowIcon(icon);
    window.setWindowIcon(icon);
    logging::Debug(logging::UI, "app icon loaded and applied");
  } else {
    logging::Debug(logging::UI, "app icon not found; continuing without custom icon");
  }
}

}  // namespace

int runGUI(const std::vector<std::string>& openPaths) {
  ui::SetColors(ui::gridColor, ui::textColor);

  const QtMessageHandler previousHandler = qInstallMessageHandler(logQtMessage);
  // Qt keeps references to these for the application's lifetime; Qt's own options are not
  // taken from the command line, which the entry point has parsed already.
  static int argc = 1;
  static char name[] = "reelcraft";
  static char* argv[] = {name, nullptr};
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QString::fromUtf8(kAppID.data(), kAppID.size()));
  int status = 0;
  {
    QApplication app(argc, argv);
    // No application display name: Qt would append it to every other window's title
    // ("<title> — <name>"), so the dialogs would not show their own titles.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kAppID.data(), kAppID.size()));
    removeToolkitStorage();
    ui::MonoTheme::Install();
    QString repr;
    QDebug(&repr).nospace() << &app << " platform=" << QGuiApplication::platformName();
    logging::Debug(logging::UI, "application object created: %s", repr.toStdString());

    MainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("Reelcraft"));
    applyAppIcon(window);
    fitWindowToScreen(window);
    logging::Debug(logging::UI, "window initialized with manual resizing enabled");

    application parts(&window);
    appState& state = parts.state();
    window.setCloseHandler([] { QCoreApplication::quit(); });
    // The window manager's close request, the close button and Ctrl+Q ask first while work
    // runs; a signal does not.
    window.setCloseGuard([&state] { return state.mayCloseWindow(); });
    SignalCloser closer(&window);
    const std::unique_ptr<QObject> closeRequests = InstallX11CloseRequests();

    state.showMainMenu();
    logging::Debug(logging::UI, "main menu rendered with %d modules",
                   static_cast<int>(modulesList().size()));

    QTimer refresher;
    refresher.setInterval(500);
    QObject::connect(&refresher, &QTimer::timeout, &window, [&state] { state.updateStatsBar(); });
    refresher.start();

    window.show();
    // The window manager's frame is known once the window shows: a window that the frame
    // pushes off the screen is fitted again, unless it was resized meanwhile.
    QTimer::singleShot(0, &window, [&window, fitted = window.size()] {
      if (window.size() == fitted) {
        fitWindowToScreen(window);
      }
    });
    // Which encoders this machine has is found behind the shown window.
    startEncoderCheck(parts.convertScreen());
    followWorkOnLauncher(state, &window);
    if (!openPaths.empty()) {
      QTimer::singleShot(0, &window, [&state, &openPaths] { openFilesAtStart(state, openPaths); });
    }
    const DisplayLossShutdown onDisplayLoss(shutdownForLostDisplay(state, refresher));
    status = QApplication::exec();
    refresher.stop();
    state.shutdown();
  }
  // Everything that could still read a preview frame or a cover has stopped with the window.
  logging::Debug(logging::SYS, "removed %d temporary files", RemoveTemporaryFiles());
  qInstallMessageHandler(previousHandler);
  return status;
}

}  // namespace reelcraft
