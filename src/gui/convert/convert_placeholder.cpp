/*
 * Builds the screen as a column: a header row, the source panel and, if the state has one, the
 * stats bar. Names, paths and counts are read once while building, so a later change of source or
 * output shows only after another build. The buttons and the metadata card act through callbacks
 * that hold a reference to the state, which therefore has to outlive the screen. The cover is the
 * one part refreshed in place, after a picture is dropped.
 */
#include "gui/convert/convert_placeholder.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/logging.h"
#include "core/media/cover_art.h"
#include "gui/convert/metadata_panel.h"
#include "gui/shell/app_state.h"
#include "gui/shell/modules_list.h"
#include "gui/ui/buttons.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/palette.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"
#include "gui/ui/tinted_bar.h"

namespace reelcraft {
namespace {

// Decodes the text as UTF-8 and replaces invalid bytes, so the result is fit for display but not
// for opening a file.
QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// One line that gives up width, so a long name or path never widens the window.
QLabel* valueLabel(const std::string& text) {
  auto* label = new ui::ElidedLabel;
  // Left to itself a QLabel guesses the format, and a file named "<b>x</b>.mp4" would be drawn as
  // markup.
  label->setTextFormat(Qt::PlainText);
  label->setFullText(qs(text));
  return label;
}

// The metadata card, wired to the state: "Clear Video" clears the loaded list, the cover
// display reads the cover setting. Until the cover import exists, a picture dropped on the
// cover area becomes the cover art as it is.
QWidget* metadataCard(appState& state) {
  metadataPanelCallbacks callbacks;
  callbacks.clearVideo = [&state] { state.clearVideo(); };
  callbacks.coverArtPath = [&state] { return state.convert.CoverArtPath; };
  // The drop callback must be handed over before the panel exists, yet it needs the refresh
  // function that building the panel returns. Both sides share this slot: it is empty during the
  // build and filled right after, which is why the callback tests it before calling.
  auto refresh = std::make_shared<std::function<void()>>();
  // A dropped picture is imported as the cover button imports one: a copy in the temporary
  // directory becomes the cover, and a file that is no picture leaves the setting as it was.
  callbacks.onCoverDropped = [&state, refresh](const std::string& path) {
    Expected<std::string> imported = importCoverImage(path);
    if (!imported) {
      logging::Debug(logging::UI, "cover import failed: %s", imported.error().message);
      state.showError(QStringLiteral("Cover Import Failed"), imported.error());
      return;
    }
    // Stored before the refresh, because the cover display reads the setting back through
    // `coverArtPath`.
    state.convert.CoverArtPath = *imported;
    if (*refresh) {
      (*refresh)();
    }
  };
  // The source pointer is null while no video is loaded; the card is built in that case too.
  metadataPanel built = buildMetadataPanel(state.source.get(), QSize(0, 200), std::move(callbacks));
  *refresh = built.refreshCover;
  return built.panel;
}

// Takes one of two shapes, a hint when no video is loaded or the details of the current one. Both
// name their heading "sourceName", so a lookup by object name works either way, and both end with
// the metadata card and a stretch that keeps the content at the top.
QWidget* sourcePanel(appState& state) {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(4 * ui::Padding, 4 * ui::Padding, 4 * ui::Padding, 4 * ui::Padding);
  column->setSpacing(2 * ui::Padding);

  if (!state.source) {
    auto* empty = new QLabel(QStringLiteral("No video loaded"));
    empty->setObjectName(QStringLiteral("sourceName"));
    empty->setFont(ui::MonoTheme::Font(16, true));
    column->addWidget(empty, 0, Qt::AlignHCenter);
    column->addWidget(new QLabel(QStringLiteral("Drop a video file on the window to load it.")), 0,
                      Qt::AlignHCenter);
    column->addWidget(metadataCard(state));
    column->addStretch(1);
    return panel;
  }

  // The early return above guarantees that there is a source to dereference here.
  const videoSource& src = *state.source;
  auto* name = valueLabel(src.DisplayName);
  name->setObjectName(QStringLiteral("sourceName"));
  name->setFont(ui::MonoTheme::Font(16, true));
  column->addWidget(name);

  auto* form = new QFormLayout;
  form->setSpacing(ui::Padding);
  // Captions and object names are ASCII literals, so Latin-1 is enough for them; the values may
  // hold other characters and go through `valueLabel`.
  auto row = [form](const char* label, const std::string& value, const char* objectName) {
    QLabel* v = valueLabel(value);
    v->setObjectName(QString::fromLatin1(objectName));
    form->addRow(QString::fromLatin1(label), v);
  };
  row("Path:", src.Path, "sourcePath");
  row("Output:", state.convert.OutputFile(), "outputFile");
  column->addLayout(form);

  // Made an int to match the %d in the position text. With a single video the whole navigation row
  // is left out.
  const int count = static_cast<int>(state.loadedVideos.size());
  if (count > 1) {
    auto* nav = new QHBoxLayout;
    nav->setSpacing(ui::Padding);
    nav->addWidget(ui::MakeButton(QStringLiteral("◀ Prev"), ui::Emphasis::Medium,
                                  [&state] { state.prevVideo(); }));
    // `currentIndex()` counts from 0: index 1 with three videos loaded reads "Video 2 of 3".
    auto* position =
        new QLabel(qs(fmt::sprintf("Video %d of %d", state.currentIndex() + 1, count)));
    position->setObjectName(QStringLiteral("videoPosition"));
    nav->addWidget(position);
    nav->addWidget(ui::MakeButton(QStringLiteral("Next ▶"), ui::Emphasis::Medium,
                                  [&state] { state.nextVideo(); }));
    nav->addStretch(1);
    column->addLayout(nav);
  }
  column->addWidget(metadataCard(state));
  column->addStretch(1);
  return panel;
}

}  // namespace

QWidget* buildConvertView(appState& state) {
  auto* screen = new QWidget;
  screen->setObjectName(QStringLiteral("convertScreen"));
  // Drawn over the dark background whatever the desktop's palette says.
  QPalette p = screen->palette();
  // Child widgets inherit this colour, so labels that set none of their own need no further
  // styling.
  p.setColor(QPalette::WindowText, ui::ToQColor(ui::textColor));
  screen->setPalette(p);

  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QWidget;
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(0, 0, 0, 0);
  topRow->setSpacing(ui::Padding);
  topRow->addWidget(ui::MakeButton(QStringLiteral("← Back"), ui::Emphasis::Low,
                                   [&state] { state.showMainMenu(); }));
  auto* title = new QLabel(QStringLiteral("CONVERT"));
  title->setFont(ui::MonoTheme::Font(14, true));
  topRow->addWidget(title);
  topRow->addStretch(1);
  QPushButton* queueButton = ui::MakeButton(QStringLiteral("View Queue"), ui::Emphasis::Medium,
                                            [&state] { state.showQueue(); });
  queueButton->setObjectName(QStringLiteral("viewQueueButton"));
  topRow->addWidget(queueButton);
  // Each build overwrites this pointer, so the state refers to the button of the newest screen.
  state.queueBtn = queueButton;
  column->addWidget(new ui::TintedBar(moduleColor("convert"), top));

  // The stretch of 1 gives all spare height to the source panel; the header and the stats bar keep
  // their own.
  column->addWidget(sourcePanel(state), 1);
  // The bar belongs to the state and is reused by each build. Adding it to the layout moves it
  // under this screen, and Qt hides a widget whose parent changes, hence the explicit show.
  if (state.statsBar) {
    column->addWidget(state.statsBar);
    state.statsBar->show();
  }
  return screen;
}

}  // namespace reelcraft
