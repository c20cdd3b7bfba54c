#include "gui/convert/convert_view.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "gui/convert/action_bar.h"
#include "gui/convert/conversion_watcher.h"
#include "gui/convert/convert_actions.h"
#include "gui/convert/convert_keys.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/metadata_panel.h"
#include "gui/convert/settings_controls.h"
#include "gui/convert/settings_form.h"
#include "gui/convert/settings_tabs.h"
#include "gui/convert/snippet_generation.h"
#include "gui/convert/video_pane.h"
#include "gui/convert/video_pane_actions.h"
#include "gui/shell/modules_list.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/palette.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"
#include "gui/ui/tinted_bar.h"

namespace reelcraft {
namespace {

// The share of the width the video side starts with.
constexpr double splitShare = 0.55;

QWidget* navigation(convertScreenState& state) {
  auto* group = new QWidget;
  group->setObjectName(QStringLiteral("videoNavigation"));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::Padding);
  const int count = static_cast<int>(state.app().loadedVideos().size());
  if (count < 2) {
    return group;
  }
  QPushButton* prev = ui::MakeButton(QStringLiteral("◀ Prev"), ui::Emphasis::Medium,
                                     [&state] { state.app().prevVideo(); });
  prev->setObjectName(QStringLiteral("prevVideoButton"));
  ui::NameControl(prev, QStringLiteral("Previous video"));
  auto* position = new QLabel(QString::fromStdString(
      fmt::sprintf("Video %d of %d", state.app().currentIndex() + 1, count)));
  position->setObjectName(QStringLiteral("videoPosition"));
  QPushButton* next = ui::MakeButton(QStringLiteral("Next ▶"), ui::Emphasis::Medium,
                                     [&state] { state.app().nextVideo(); });
  next->setObjectName(QStringLiteral("nextVideoButton"));
  ui::NameControl(next, QStringLiteral("Next video"));
  row->addWidget(prev);
  row->addWidget(position);
  row->addWidget(next);
  return group;
}

QWidget* headerBar(convertScreenState& state) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::Padding);
  QPushButton* back = ui::MakeButton(QStringLiteral("< CONVERT"), ui::Emphasis::Low,
                                     [&state] { state.app().showMainMenu(); });
  back->setObjectName(QStringLiteral("backButton"));
  ui::NameControl(back, QStringLiteral("Convert: back to the main menu"),
                  QStringLiteral("Back to the main menu"));
  row->addWidget(back);
  row->addStretch(1);
  row->addWidget(navigation(state));
  row->addStretch(1);
  QPushButton* queueButton = ui::MakeButton(QStringLiteral("View Queue"), ui::Emphasis::Medium,
                                            [&state] { state.app().showQueue(); });
  queueButton->setObjectName(QStringLiteral("viewQueueButton"));
  ui::TipControl(queueButton, QStringLiteral("Show the job queue"));
  row->addWidget(queueButton);
  state.app().setQueueButton(queueButton);
  auto* bar = new ui::TintedBar(moduleColor("convert"), content);
  bar->setObjectName(QStringLiteral("convertHeader"));
  return bar;
}

// The metadata card, wired to the state and to the form's cover handling.
// The form, once made; the video pane and the metadata panel are made before it.
using formSlot = std::shared_ptr<QPointer<settingsForm>>;

metadataPanel metadataCard(convertScreenState& state, const formSlot& target) {
  metadataPanelCallbacks callbacks;
  callbacks.clearVideo = [&state] { state.app().clearVideo(); };
  callbacks.coverArtPath = [&state] { return state.convert().CoverArtPath; };
  // A dropped picture is imported as the cover button imports one: a copy in the temporary
  // directory becomes the cover, and a file that is no picture leaves the setting as it was.
  callbacks.onCoverDropped = [&state, target](const std::string& path) {
    importCoverFile(state, path, [target](const std::string& imported) {
      if (*target) {
        (*target)->onCoverChanged(imported);
      }
    });
  };
  return buildMetadataPanel(state.app().source().get(), QSize(0, 200), std::move(callbacks));
}

QWidget* snippetRow(convertScreenState& state) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(ui::Padding, 0, ui::Padding, 0);
  QPushButton* snippet = ui::MakeButton(QStringLiteral("Generate Snippet"), ui::Emphasis::Medium,
                                        [&state] { generateSnippet(state); });
  snippet->setObjectName(QStringLiteral("generateSnippetButton"));
  snippet->setEnabled(state.app().source() != nullptr);
  layout->addWidget(snippet);
  QPushButton* copyCommand =
      ui::MakeButton(QStringLiteral("Copy ffmpeg command"), ui::Emphasis::Low, {});
  QObject::connect(copyCommand, &QPushButton::clicked, copyCommand,
                   [&state, copyCommand] { copyConvertCommandAction(state, copyCommand); });
  copyCommand->setObjectName(QStringLiteral("copyCommandButton"));
  ui::TipControl(copyCommand, QStringLiteral("Copy the ffmpeg command \"CONVERT NOW\" would run"));
  copyCommand->setEnabled(state.app().source() != nullptr);
  layout->addWidget(copyCommand);
  layout->addStretch(1);
  layout->addWidget(
      new QLabel(QStringLiteral("Creates a 20s clip centred on the timeline midpoint.")));
  return row;
}

// A horizontal split that asks for the height its sides need at a width: the metadata card's
// wrapped lines grow taller as the video side narrows, and the scroll area around the split
// learns that height only through heightForWidth.
class heightForWidthSplitter : public QSplitter {
 public:
  heightForWidthSplitter() : QSplitter(Qt::Horizontal) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    int height = minimumSizeHint().height();
    const QList<int> shares = sizes();
    const int total = std::max(1, shares.isEmpty() ? 0 : shares[0] + shares.value(1));
    for (int i = 0; i < count(); ++i) {
      const QWidget* side = widget(i);
      const int share = shares.value(i) > 0
                            ? shares.value(i) * width / total
                            : static_cast<int>(width * (i == 0 ? splitShare : 1 - splitShare));
      const int need = side->hasHeightForWidth() ? side->heightForWidth(share)
                                                 : side->minimumSizeHint().height();
      height = std::max(height, need);
    }
    return height;
  }
};

// The video side and the options side; the divider starts at splitShare of the width.
QSplitter* mainSplit(QWidget* videoSide, QWidget* options) {
  auto* split = new heightForWidthSplitter;
  split->setObjectName(QStringLiteral("convertSplit"));
  split->setChildrenCollapsible(false);
  split->addWidget(videoSide);
  split->addWidget(options);
  split->setStretchFactor(0, 55);
  split->setStretchFactor(1, 45);
  split->setSizes({static_cast<int>(splitShare * 1000), static_cast<int>((1 - splitShare) * 1000)});
  return split;
}

}  // namespace

QWidget* buildConvertView(convertScreenState& state) {
  auto* screen = new QWidget;
  screen->setObjectName(QStringLiteral("convertScreen"));
  // Drawn over the dark background whatever the desktop's palette says.
  QPalette p = screen->palette();
  p.setColor(QPalette::WindowText, ui::ToQColor(ui::textColor));
  screen->setPalette(p);

  QWidget* header = headerBar(state);

  auto slot = std::make_shared<QPointer<settingsForm>>();
  QWidget* videoPane =
      buildVideoPane(state, QSize(460, 260), state.app().source(), [slot](const std::string& path) {
        if (*slot) {
          (*slot)->onCoverChanged(path);
        }
      });
  metadataPanel metadata = metadataCard(state, slot);

  // Nothing else is parented to the screen yet: the form, its first child, is deleted before
  // the widgets it is connected to.
  auto* form = new settingsForm(state, screen);
  *slot = form;
  form->setMetadataRefresh(metadata.refreshCover);

  QWidget* options = buildOptionsPanel(*form);

  auto* videoSide = new QWidget;
  auto* videoColumn = new QVBoxLayout(videoSide);
  videoColumn->setContentsMargins(0, 0, 0, 0);
  videoColumn->setSpacing(2 * ui::Padding);
  videoColumn->addWidget(videoPane, 3);
  videoColumn->addWidget(metadata.panel, 2);

  auto* centre = new QScrollArea;
  centre->setObjectName(QStringLiteral("convertScroll"));
  centre->setAccessibleName(QStringLiteral("Video and settings"));
  centre->setFrameShape(QFrame::NoFrame);
  centre->setWidgetResizable(true);
  centre->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Given its content while that is empty: a scroll area measures what it is given at once,
  // at its own first size, and the split is measured again when the screen is laid out.
  auto* centreContent = new QWidget;
  centre->setWidget(centreContent);
  auto* centreColumn = new QVBoxLayout(centreContent);
  centreColumn->setContentsMargins(2 * ui::Padding, 2 * ui::Padding, 2 * ui::Padding,
                                   2 * ui::Padding);
  centreColumn->addWidget(mainSplit(videoSide, options));
  centre->viewport()->setAutoFillBackground(false);
  centreContent->setAutoFillBackground(false);

  actionBar actions = buildActionBar(state, [slot] {
    if (*slot) {
      (*slot)->reset();
    }
  });

  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(ui::Padding);
  if (state.app().statsBar()) {
    bottomColumn->addWidget(state.app().statsBar());
    state.app().statsBar()->show();
  }
  bottomColumn->addWidget(snippetRow(state));
  bottomColumn->addWidget(separatorLine());
  bottomColumn->addWidget(actions.bar);

  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  column->addWidget(centre, 1);
  column->addWidget(bottom);

  installConvertKeys({screen, header, videoSide, videoPane, options, bottom});
  new conversionWatcher(state, actions, screen);
  state.app().updateStatsBar();
  return screen;
}

}  // namespace reelcraft
