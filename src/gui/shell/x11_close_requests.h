#pragma once

// The window manager's close request on X11, made dependable.
//
// Qt's X11 plugin reads events on a thread of its own and leaves them in a queue until the GUI
// thread is woken for it. It counts the close request (WM_PROTOCOLS / WM_DELETE_WINDOW) as user
// input: a nested event loop that excludes user input sets it aside, and only the next event
// from the server takes it out again, since the plugin's part of the GUI loop runs only when
// woken. Until the user moves the mouse or clicks, the window ignores its close button. So,
// while installed:
// - the GUI loop looks at that queue at least every kQueueCheckInterval, wake-up or not, and
//   once more, with its own flags, right after an iteration that ran a nested processEvents;
// - a close request for one of the application's top-level widgets closes that widget from
//   here, as soon as the GUI thread reads it, without Qt's own close path in between.
// Elsewhere (Wayland, offscreen) nothing is installed.
//
// Thread contract: GUI thread only, after the QApplication exists.

#include <chrono>
#include <memory>

#include <QObject>

namespace reelcraft {

inline constexpr std::chrono::milliseconds kQueueCheckInterval{200};

// Null where the platform is not X11; the returned object undoes it when deleted.
// `queueCheck` is the interval of the periodic look (tests turn it off with a long one).
std::unique_ptr<QObject> InstallX11CloseRequests(
    std::chrono::milliseconds queueCheck = kQueueCheckInterval);

}  // namespace reelcraft
