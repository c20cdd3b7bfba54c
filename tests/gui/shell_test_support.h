#pragma once

// Helpers of the shell's GUI tests: a window with its application state, running the GUI
// thread's posted steps, waiting for background work, and the log lines written meanwhile.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/logging.h"
#include "core/queue/job.h"
#include "gui/app/application.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/playback/playback_state.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft::testing {

// Runs what is queued for the GUI thread, deferred deletions included, until nothing is left.
inline void Settle() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Runs the GUI thread until `done` holds; false if it still does not after a minute (a broken
// load fails the test instead of hanging it).
inline bool RunUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Settle();
  return true;
}

// The log lines written while it lives.
using ShellLog = LogCapture;

// The window and its parts as the GUI start-up makes them, shown at a given size: the
// application state, playback's state and the convert screen's.
struct Shell {
  explicit Shell(int width = 1280, int height = 800, queue::JobExecutor executor = {}) {
    ui::SetColors(ui::gridColor, ui::textColor);
    window = std::make_unique<MainWindow>();
    window->resize(width, height);
    parts = std::make_unique<application>(window.get(), std::move(executor));
    state = &parts->state();
    playback = &parts->playback();
    screen = &parts->convertScreen();
    window->show();
  }
  ~Shell() {
    parts.reset();
    window.reset();
    // Dialogs left open belong to no window any more.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w) != nullptr) {
        delete w;
      }
    }
    Settle();
  }

  // The screen on the window now (after the posted content change ran).
  QWidget* Body() const { return window->body(); }

  std::unique_ptr<MainWindow> window;
  std::unique_ptr<application> parts;
  appState* state = nullptr;
  playbackState* playback = nullptr;
  convertScreenState* screen = nullptr;
};

// The open top-level dialogs of a kind, by object name.
template <typename T = QDialog>
std::vector<T*> OpenDialogs(const char* objectName) {
  std::vector<T*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<T*>(w);
        d != nullptr && d->isVisible() && d->objectName() == QString::fromLatin1(objectName)) {
      found.push_back(d);
    }
  }
  return found;
}

// The whole message of an error, information or question dialog, whether it shows as a label
// or, when long, in a text area.
inline QString DialogText(const QDialog* dialog) {
  for (const char* name : {"errorMessage", "informationMessage", "questionMessage"}) {
    const QString objectName = QString::fromLatin1(name);
    if (auto* label = dialog->findChild<QLabel*>(objectName)) {
      return label->text();
    }
    if (auto* area = dialog->findChild<QPlainTextEdit*>(objectName)) {
      return area->toPlainText();
    }
  }
  return {};
}

// "<title>|<message>" of a dialog.
inline QString DialogSummary(const QDialog* dialog) {
  return dialog->windowTitle() + u'|' + DialogText(dialog);
}

// "<title>|<message>" of every open error and information dialog.
inline std::vector<std::string> ShownDialogs() {
  std::vector<std::string> shown;
  for (const char* name : {"errorDialog", "informationDialog"}) {
    for (const QDialog* d : OpenDialogs(name)) {
      shown.push_back(DialogSummary(d).toStdString());
    }
  }
  return shown;
}

// The visible push button with that text within `root`, or null.
inline QPushButton* VisibleButton(const QWidget* root, const QString& text) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->text() == text && b->isVisible()) {
      return b;
    }
  }
  return nullptr;
}

// A convert job with only its title set, for the queue's own behaviour.
inline queue::Job PlainJob(const std::string& title) {
  queue::Job job;
  job.Type = "convert";
  job.Title = title;
  return job;
}

// The snippets written in `dir`: "<stem>-snippet-<seconds>.mp4".
inline std::vector<std::filesystem::path> SnippetsIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find("-snippet-") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// The file name the convert screen shows (the metadata panel's "File" row, without the break
// opportunities it adds), or "" when it shows no source.
inline std::string ShownFileName(const QWidget* body) {
  const QLabel* file =
      body == nullptr ? nullptr : body->findChild<QLabel*>(QStringLiteral("metadataValue"));
  if (file == nullptr) {
    return {};
  }
  QString name = file->text();
  name.remove(QChar(0x200B));
  return name.toStdString();
}

// A local file as an item of a text/uri-list: the path's bytes percent-encoded, as a file
// manager sends them; a name that is not UTF-8 stays a name of bytes.
inline QByteArray fileUriBytes(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  return "file://" + QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                         .toPercentEncoding(QByteArrayLiteral("/"));
}

// A dropped item for a local file, as the window system delivers it.
inline QUrl fileUrl(const std::filesystem::path& path) {
  return QUrl::fromEncoded(fileUriBytes(path));
}

// The data of a drop of local files as an X drop carries it: a text/uri-list, one
// percent-encoded URI a line.
inline std::unique_ptr<QMimeData> fileDrop(const std::vector<std::filesystem::path>& paths) {
  QByteArray list;
  for (const std::filesystem::path& path : paths) {
    list += fileUriBytes(path) + "\r\n";
  }
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("text/uri-list"), list);
  return mime;
}

}  // namespace reelcraft::testing

// The names nearly every GUI test uses, without their namespace in the tests' own namespace.
namespace reelcraft {
using testing::MakeMediaFixture;
using testing::MediaFixture;
using testing::RunUntil;
using testing::Settle;
using testing::Shell;
using testing::TempDir;
}  // namespace reelcraft
