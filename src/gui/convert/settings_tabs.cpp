/*
 * Lays out controls that the form already holds into two scrolling tabs on a card; it creates only
 * titles, notes, separators, two buttons and containers. Each tab builder leaves two empty layouts
 * in its column and reports them through sharedSlots. buildOptionsPanel then builds the output
 * block and places it, with the quality control, in the Simple tab's slots, and repeats that
 * placement on every tab change. The slots are null until the tab builders have run, so both tabs
 * must exist before the first placement. The form receives the tab widget last.
 */
#include "gui/convert/settings_tabs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/convert/convert_config.h"
#include "gui/convert/output_folder_control.h"
#include "gui/convert/settings_form.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/palette.h"
#include "gui/ui/rounded_panel.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr qreal panelRadius = 8;

// Where a tab keeps a shared control while it is the selected tab.
struct sharedSlots {
  QVBoxLayout* output = nullptr;
  QVBoxLayout* quality = nullptr;
};

QString tabName(convertMode mode) {
  const std::string_view name = modeName(mode);
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Reserves a place in the column for a control that comes later. The empty layout is added at
// once, so whatever is put into it afterwards appears between the neighbours added before and
// after this call, however often it leaves and returns.
QVBoxLayout* slotIn(QVBoxLayout* column) {
  auto* slot = new QVBoxLayout;
  slot->setContentsMargins(0, 0, 0, 0);
  slot->setSpacing(ui::Padding);
  column->addLayout(slot);
  return slot;
}

// A tab's content inside a scroll area of its own, named for assistive technology. Called
// while the content is still empty: a scroll area measures what it is given at once, at its
// own first size, and the filled tab is measured again when it is laid out for real.
QWidget* scrolling(QWidget* content, const QString& name) {
  auto* area = new QScrollArea;
  area->setAccessibleName(name);
  // The area takes ownership of the content, so the caller only has to keep the area.
  area->setWidget(content);
  // The content follows the width of the viewport. With the horizontal bar switched off below,
  // this is what makes the controls fit the card's width, leaving only the height to scroll.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The card shows through.
  area->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which turns the content's background filling on.
  content->setAutoFillBackground(false);
  return area;
}

QVBoxLayout* tabColumn(QWidget* content) {
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(2 * ui::Padding, 2 * ui::Padding, 2 * ui::Padding, 2 * ui::Padding);
  column->setSpacing(ui::Padding);
  return column;
}

// The bold title above a control; the title names the control.
void addField(QVBoxLayout* column, const QString& title, QWidget* control) {
  QLabel* label = fieldTitle(title);
  column->addWidget(label);
  column->addWidget(control);
  ui::LabelControl(label, control);
}

// Returns the scroll area, ready to be a tab page, and fills both slots. The output and quality
// sections hold only their titles here; the controls arrive when buildOptionsPanel places them.
QWidget* simpleTab(settingsForm& form, sharedSlots& slots) {
  auto* content = new QWidget;
  QWidget* area = scrolling(content, QStringLiteral("Simple settings"));
  QVBoxLayout* column = tabColumn(content);

  auto* batchContent = new QWidget;
  batchContent->setObjectName(QStringLiteral("batchSettings"));
  auto* batchColumn = new QVBoxLayout(batchContent);
  batchColumn->setContentsMargins(0, 0, 0, 0);
  QLabel* persist =
      noteLabel(QStringLiteral("Settings persist across videos. Change them anytime to affect all "
                               "subsequent videos."));
  persist->setAlignment(Qt::AlignHCenter);
  batchColumn->addWidget(persist);
  // The button's handler keeps a reference to the form, so the form must outlive the panel.
  QPushButton* resetDefaults = ui::MakeButton(
      QStringLiteral("Reset to Defaults"), ui::Emphasis::Low, [&form] { form.resetToDefaults(); });
  resetDefaults->setObjectName(QStringLiteral("resetToDefaultsButton"));
  batchColumn->addWidget(resetDefaults);
  // Hidden explicitly, so that showing the tab does not reveal it; only the toggle does.
  batchContent->hide();

  QPushButton* toggle =
      ui::MakeButton(QStringLiteral("Show Batch Settings"), ui::Emphasis::Low, {});
  toggle->setObjectName(QStringLiteral("batchSettingsButton"));
  QObject::connect(toggle, &QPushButton::clicked, batchContent, [toggle, batchContent] {
    // isHidden tells whether the box itself was hidden, whatever its parents' state, whereas
    // isVisible would also be false while the tab is not on screen. The first click finds it
    // hidden, shows it and changes the text to "Hide Batch Settings"; the second reverses both.
    const bool show = batchContent->isHidden();
    batchContent->setVisible(show);
    toggle->setText(show ? QStringLiteral("Hide Batch Settings")
                         : QStringLiteral("Show Batch Settings"));
  });
  column->addWidget(toggle);
  column->addWidget(batchContent);
  column->addWidget(separatorLine());

  column->addWidget(sectionTitle(QStringLiteral("═══ OUTPUT ═══")));
  slots.output = slotIn(column);
  column->addWidget(separatorLine());
  column->addWidget(sectionTitle(QStringLiteral("═══ QUALITY ═══")));
  slots.quality = slotIn(column);
  column->addWidget(noteLabel(QStringLiteral("Aspect ratio will match source video")));
  // The stretch takes the spare height, so the controls stay together at the top of a tall panel.
  column->addStretch(1);
  return area;
}

// Puts the form's remaining controls straight into this tab, where they stay. Only the output
// block and the quality control travel, so those two get slots instead.
QWidget* advancedTab(settingsForm& form, sharedSlots& slots) {
  auto* content = new QWidget;
  QWidget* area = scrolling(content, QStringLiteral("Advanced settings"));
  QVBoxLayout* column = tabColumn(content);

  column->addWidget(sectionTitle(QStringLiteral("═══ OUTPUT ═══")));
  slots.output = slotIn(column);
  column->addWidget(form.coverDisplay);
  column->addWidget(separatorLine());

  column->addWidget(sectionTitle(QStringLiteral("═══ VIDEO ENCODING ═══")));
  addField(column, QStringLiteral("Video Codec"), form.videoCodec);
  addField(column, QStringLiteral("Encoder Preset (speed vs quality)"), form.encoderPreset);
  // Spelled out instead of using addField, because the control must go into the slot below its
  // title and not directly into the column.
  QLabel* qualityTitle = fieldTitle(QStringLiteral("Quality Preset"));
  column->addWidget(qualityTitle);
  slots.quality = slotIn(column);
  // The control moves between the tabs; on the Simple tab no title stands above it.
  ui::LabelControl(qualityTitle, form.quality);
  addField(column, QStringLiteral("Bitrate Mode"), form.bitrateMode);
  addField(column, QStringLiteral("Manual CRF (overrides Quality preset)"), form.crf);
  addField(column, QStringLiteral("Video Bitrate (for CBR/VBR)"), form.videoBitrate);
  addField(column, QStringLiteral("Target Resolution"), form.targetResolution);
  addField(column, QStringLiteral("Frame Rate"), form.frameRate);
  addField(column, QStringLiteral("Pixel Format"), form.pixelFormat);
  addField(column, QStringLiteral("Hardware Acceleration"), form.hardwareAccel);
  column->addWidget(form.twoPass);
  column->addWidget(separatorLine());

  column->addWidget(sectionTitle(QStringLiteral("═══ ASPECT RATIO ═══")));
  addField(column, QStringLiteral("Target Aspect Ratio"), form.targetAspect);
  column->addWidget(noteLabel(QStringLiteral("Pick desired output aspect (default Source).")));
  column->addWidget(form.aspectBox);
  column->addWidget(separatorLine());

  column->addWidget(sectionTitle(QStringLiteral("═══ AUDIO ENCODING ═══")));
  addField(column, QStringLiteral("Audio Codec"), form.audioCodec);
  addField(column, QStringLiteral("Audio Bitrate"), form.audioBitrate);
  addField(column, QStringLiteral("Audio Channels"), form.audioChannels);
  column->addWidget(separatorLine());

  column->addWidget(sectionTitle(QStringLiteral("═══ DEINTERLACING ═══")));
  column->addWidget(form.inverseTelecine);
  column->addWidget(form.deinterlaceNote);
  column->addStretch(1);
  return area;
}

// The shared output controls in one box, so they move together.
QWidget* outputBlock(settingsForm& form) {
  // Created without a parent; the first placement in a slot gives it one.
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("outputBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::Padding);
  addField(column, QStringLiteral("Format"), form.format);
  column->addWidget(form.dvdBox);
  addField(column, QStringLiteral("Output Name"), form.outputName);
  addField(column, QStringLiteral("Output Folder"), form.outputFolder);
  column->addWidget(form.outputHint);
  column->addWidget(form.summary);
  column->addWidget(form.sizeEstimate);
  column->addWidget(form.snippetQuality);
  return block;
}

}  // namespace

// The order of the steps matters: tabs first, to fill the slots, then the shared block, the first
// placement, the connection and finally the form's attachTabs. The panel is returned without a
// parent, so the caller has to put it into a layout or widget that owns it.
QWidget* buildOptionsPanel(settingsForm& form) {
  ui::PanelStyle look;
  look.radius = panelRadius;
  look.fill = ui::ToQColor(ui::panelColor);
  look.outline = ui::ToQColor(ui::gridColor);
  auto* panel = new ui::RoundedPanel(look);
  panel->setObjectName(QStringLiteral("optionsPanel"));
  // The toolkit's controls on the card are dark whatever the desktop's palette says.
  QPalette p = ui::MonoTheme::DarkPalette();
  // These two roles replace the dark palette's own, so the window background and the text match
  // the card. Child widgets inherit the palette.
  p.setColor(QPalette::Window, ui::ToQColor(ui::panelColor));
  p.setColor(QPalette::WindowText, ui::ToQColor(ui::textColor));
  panel->setPalette(p);

  sharedSlots simple;
  sharedSlots advanced;
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("convertTabs"));
  tabs->setAccessibleName(QStringLiteral("Convert settings"));
  tabs->setDocumentMode(true);
  tabs->setTabPosition(QTabWidget::North);
  // Simple is added first and so has index 0, which the tab change handler below relies on.
  tabs->addTab(simpleTab(form, simple), tabName(convertMode::Simple));
  tabs->addTab(advancedTab(form, advanced), tabName(convertMode::Advanced));

  QWidget* block = outputBlock(form);
  // Captures the two widgets by pointer, so copies of this function can live on in the connection
  // after buildOptionsPanel returns.
  auto place = [block, quality = form.quality](const sharedSlots& slots) {
    // Adding a widget to a layout takes it out of the layout it was in and gives it the new tab's
    // content as parent, so no separate removal is needed.
    slots.output->addWidget(block);
    slots.quality->addWidget(quality);
    // Moving a widget hides it until the event loop comes round; they are shown at once.
    block->show();
    quality->show();
  };
  // Adding the first tab already made it current, before anything was connected, so no signal will
  // do this first placement.
  place(simple);
  // Connected before the form's own tab handler, so the controls are in place when it runs.
  QObject::connect(tabs, &QTabWidget::currentChanged, block,
                   [place, simple, advanced](int index) { place(index == 0 ? simple : advanced); });
  form.attachTabs(tabs);

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(ui::Padding, ui::Padding, ui::Padding, ui::Padding);
  column->addWidget(tabs);
  return panel;
}

}  // namespace reelcraft
