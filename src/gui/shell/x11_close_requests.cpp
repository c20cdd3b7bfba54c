#include "gui/shell/x11_close_requests.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/logging.h"

namespace reelcraft {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb allocates replies with malloc
  return atom;
}

class X11CloseRequests final : public QObject, public QAbstractNativeEventFilter {
 public:
  X11CloseRequests(xcb_atom_t wmProtocols, xcb_atom_t wmDeleteWindow,
                   std::chrono::milliseconds queueCheck)
      : wmProtocols_(wmProtocols), wmDeleteWindow_(wmDeleteWindow) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A wake-up makes the GUI loop take whatever the reader thread has queued, and the
    // requests set aside during a nested loop.
    queueCheck_.setInterval(queueCheck);
    connect(&queueCheck_, &QTimer::timeout, this, [] {
      if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
      }
    });
    queueCheck_.start();
    // The plugin's part of the GUI loop takes the flags of the latest processEvents call, so
    // for the rest of a loop iteration in which a nested call excluded user input, it goes
    // on setting input aside, and nothing wakes it for that input later. A blocking loop
    // iteration announces itself with aboutToBlock() before and awake() after it; a nested
    // processEvents call adds an awake() in between. After such an iteration the next one is
    // woken once, so the plugin runs again with the loop's own flags and hands over what it
    // set aside.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { ++awakes_; });
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
        const bool nested = awakes_ > 1;
        awakes_ = 0;
        if (nested) {
          dispatcher->wakeUp();
        }
      });
    }
  }

  ~X11CloseRequests() override {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      app->removeNativeEventFilter(this);
    }
  }

  X11CloseRequests(const X11CloseRequests&) = delete;
  X11CloseRequests& operator=(const X11CloseRequests&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    if (eventType != "xcb_generic_event_t") {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
      return false;
    }
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != wmProtocols_ ||
        request->data.data32[0] != wmDeleteWindow_) {
      return false;
    }
    QWidget* target = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->internalWinId() == request->window) {
        target = widget;
        break;
      }
    }
    if (target == nullptr) {
      return false;  // not one of ours: Qt decides
    }
    logging::Debug(logging::UI, "close request from the window manager for %s",
                   target->objectName().toStdString());
    // Closed from the event loop rather than from inside the plugin's event handling. The
    // widget's own close event still decides; Qt's refusal of closes for windows behind a
    // modal dialog does not apply.
    QMetaObject::invokeMethod(
        target,
        [widget = QPointer<QWidget>(target)] {
          if (widget) {
            widget->close();
          }
        },
        Qt::QueuedConnection);
    return true;
  }

 private:
  xcb_atom_t wmProtocols_;
  xcb_atom_t wmDeleteWindow_;
  QTimer queueCheck_;
  // awake() signals since the last aboutToBlock().
  int awakes_ = 0;
};

}  // namespace

std::unique_ptr<QObject> InstallX11CloseRequests(std::chrono::milliseconds queueCheck) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    return nullptr;
  }
  const xcb_atom_t wmProtocols = internAtom(connection, "WM_PROTOCOLS");
  const xcb_atom_t wmDeleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
  if (wmProtocols == XCB_ATOM_NONE || wmDeleteWindow == XCB_ATOM_NONE) {
    logging::Debug(logging::UI, "X11 close requests left to the toolkit: atoms unavailable");
    return nullptr;
  }
  return std::make_unique<X11CloseRequests>(wmProtocols, wmDeleteWindow, queueCheck);
}

}  // namespace reelcraft
