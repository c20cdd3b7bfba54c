/*
 * Queues a step on the application object, so it runs later even when called from the GUI thread;
 * without an application it is dropped.
 */
#include "gui/ui/post_to_gui.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace reelcraft::ui {

void PostToGui(std::function<void()> step) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    return;
  }
  QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
}

}  // namespace reelcraft::ui
