#include "gui/ui/x11_frame_window.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

namespace reelcraft::ui {

namespace {

// xcb hands out replies and errors allocated with malloc.
struct freeing {
  void operator()(void* p) const { std::free(p); }  // NOLINT(cppcoreguidelines-no-malloc)
};
template <typename T>
using owned = std::unique_ptr<T, freeing>;

xcb_connection_t* toolkitConnection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

bool present(xcb_connection_t* c, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, extension);
  return reply != nullptr && reply->present != 0;
}

// Whether the request ended without an error (the error, if any, is taken here instead of
// reaching the toolkit's event queue).
bool succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  const owned<xcb_generic_error_t> error(xcb_request_check(c, cookie));
  return error == nullptr;
}

}  // namespace

// One shared-memory image, attached to the X server.
struct X11FrameWindow::image {
  xcb_shm_seg_t segment = 0;
  void* memory = nullptr;
  QImage picture;
  // A request sent after the image's last put: once its reply is in, the server is done
  // reading the image.
  std::optional<xcb_get_input_focus_cookie_t> after;
};

// Puts the last frame again where the X server lost the window's contents (a menu or another
// window was over it), since the window keeps no copy of its own.
class X11FrameWindowExposures : public QAbstractNativeEventFilter {
 public:
  explicit X11FrameWindowExposures(std::function<void(std::uint32_t)> exposed)
      : exposed_(std::move(exposed)) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      dispatcher->installNativeEventFilter(this);
    }
  }
  ~X11FrameWindowExposures() override {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      dispatcher->removeNativeEventFilter(this);
    }
  }
  X11FrameWindowExposures(const X11FrameWindowExposures&) = delete;
  X11FrameWindowExposures& operator=(const X11FrameWindowExposures&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    if (eventType != "xcb_generic_event_t") {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_EXPOSE) {
      return false;
    }
    const auto* expose = static_cast<const xcb_expose_event_t*>(message);
    if (expose->count == 0) {
      exposed_(expose->window);
    }
    return false;
  }

 private:
  std::function<void(std::uint32_t)> exposed_;
};

std::unique_ptr<X11FrameWindow> X11FrameWindow::Create(QWidget* parent) {
  xcb_connection_t* c = toolkitConnection();
  if (c == nullptr || parent == nullptr || !parent->isWindow() || parent->internalWinId() == 0 ||
      !present(c, &xcb_shm_id) || !present(c, &xcb_shape_id)) {
    return nullptr;
  }
  // Input shapes came with version 1.1 of the shape extension.
  const owned<xcb_shape_query_version_reply_t> shape(
      xcb_shape_query_version_reply(c, xcb_shape_query_version(c), nullptr));
  if (!shape || (shape->major_version == 1 && shape->minor_version < 1)) {
    return nullptr;
  }
  const auto parentWindow = static_cast<xcb_window_t>(parent->internalWinId());
  const owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, parentWindow), nullptr));
  if (!geometry) {
    return nullptr;
  }
  std::unique_ptr<X11FrameWindow> made(new X11FrameWindow(c, parentWindow, geometry->depth));
  // No background: the server leaves the window's pixels alone until a frame is put there.
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
  const xcb_window_t window = xcb_generate_id(c);
  if (!succeeded(
          c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, parentWindow, 0, 0, 1, 1, 0,
                                       XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                       XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values))) {
    return nullptr;
  }
  made->window_ = window;
  // An empty input shape: the pointer passes through to the toolkit's window.
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                       0, 0, 0, nullptr);
  made->gc_ = xcb_generate_id(c);
  const std::uint32_t noExposures[] = {0};
  xcb_create_gc(c, made->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
  X11FrameWindow* self = made.get();
  made->exposures_ = std::make_unique<X11FrameWindowExposures>([self](std::uint32_t exposed) {
    if (exposed == self->window_ && self->mapped_) {
      self->put();
    }
  });
  xcb_flush(c);
  return made;
}

X11FrameWindow::X11FrameWindow(xcb_connection_t* connection, std::uint32_t parentWindow,
                               std::uint8_t depth)
    : connection_(connection), parentWindow_(parentWindow), depth_(depth) {}

X11FrameWindow::~X11FrameWindow() {
  exposures_.reset();
  if (toolkitConnection() != connection_) {
    // The connection went with the application: only this process's side is left to undo.
    for (std::unique_ptr<image>& kept : images_) {
      if (kept && kept->memory != nullptr) {
        shmdt(kept->memory);
      }
    }
    return;
  }
  xcb_connection_t* c = connection_;
  for (std::unique_ptr<image>& kept : images_) {
    if (kept) {
      release(*kept);
    }
  }
  // The window goes with its parent when the toolkit's window went first: the errors that
  // leaves are taken here rather than logged by the toolkit.
  if (gc_ != 0) {
    succeeded(c, xcb_free_gc_checked(c, gc_));
  }
  if (window_ != 0) {
    succeeded(c, xcb_destroy_window_checked(c, window_));
  }
}

bool X11FrameWindow::IsIn(const QWidget* parent) const {
  return parent != nullptr && parent->internalWinId() == parentWindow_;
}

void X11FrameWindow::awaitRead(image& kept) {
  if (kept.after) {
    const owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, *kept.after, nullptr));
    kept.after.reset();
  }
}

void X11FrameWindow::release(image& kept) {
  awaitRead(kept);
  kept.picture = QImage();
  if (kept.segment != 0) {
    succeeded(connection_, xcb_shm_detach_checked(connection_, kept.segment));
    kept.segment = 0;
  }
  if (kept.memory != nullptr) {
    shmdt(kept.memory);
    kept.memory = nullptr;
  }
}

X11FrameWindow::image* X11FrameWindow::imageOf(std::size_t index, QSize size) {
  xcb_connection_t* c = connection_;
  std::unique_ptr<image>& slot = images_[index];
  if (slot && slot->picture.size() != size) {
    release(*slot);
    slot.reset();
  }
  if (slot) {
    return slot.get();
  }
  auto made = std::make_unique<image>();
  const auto bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    return nullptr;
  }
  made->memory = shmat(id, nullptr, 0);
  if (made->memory == reinterpret_cast<void*>(-1)) {  // NOLINT(*-reinterpret-cast, *-int-to-ptr)
    made->memory = nullptr;
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  made->segment = xcb_generate_id(c);
  const bool attached = succeeded(c, xcb_shm_attach_checked(c, made->segment, id, 1));
  // Gone as soon as both sides let go of it, even if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    made->segment = 0;
    release(*made);
    return nullptr;
  }
  made->picture = QImage(static_cast<uchar*>(made->memory), size.width(), size.height(),
                         static_cast<qsizetype>(size.width()) * 4, QImage::Format_RGB32);
  slot = std::move(made);
  return slot.get();
}

bool X11FrameWindow::Reserve(QSize size) {
  return !size.isEmpty() && imageOf(0, size) != nullptr && imageOf(1, size) != nullptr;
}

QImage* X11FrameWindow::Buffer(QSize size) {
  if (size.isEmpty()) {
    return nullptr;
  }
  current_ = 1 - current_;
  image* next = imageOf(current_, size);
  if (next == nullptr) {
    return nullptr;
  }
  awaitRead(*next);
  return &next->picture;
}

void X11FrameWindow::Present(QPoint at) {
  xcb_connection_t* c = connection_;
  const std::unique_ptr<image>& shown = images_[current_];
  if (!shown) {
    return;
  }
  const QRect place(at, shown->picture.size());
  if (place != placed_) {
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y()),
        static_cast<std::uint32_t>(place.width()), static_cast<std::uint32_t>(place.height())};
    xcb_configure_window(c, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    placed_ = place;
  }
  if (!mapped_) {
    xcb_map_window(c, window_);
    mapped_ = true;
  }
  put();
}

void X11FrameWindow::put() {
  xcb_connection_t* c = connection_;
  const std::unique_ptr<image>& shown = images_[current_];
  if (!shown) {
    return;
  }
  const auto width = static_cast<std::uint16_t>(shown->picture.width());
  const auto height = static_cast<std::uint16_t>(shown->picture.height());
  xcb_shm_put_image(c, window_, gc_, width, height, 0, 0, width, height, 0, 0, depth_,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shown->segment, 0);
  awaitRead(*shown);
  shown->after = xcb_get_input_focus(c);
  xcb_flush(c);
}

void X11FrameWindow::Hide() {
  if (mapped_) {
    xcb_connection_t* c = connection_;
    xcb_unmap_window(c, window_);
    xcb_flush(c);
    mapped_ = false;
  }
}

}  // namespace reelcraft::ui
