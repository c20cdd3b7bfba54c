#include "gui/convert/settings_form.h"

#include <array>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/convert/conversion_summary.h"
#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/ratio_filters.h"
#include "core/logging.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/output_folder_control.h"
#include "gui/convert/size_estimate_label.h"
#include "gui/ui/control_names.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/theme.h"

namespace reelcraft {

// A drop-down that stores its value in one text field of the settings and logs the change.
struct storingSetting {
  settingCombo* settingsForm::*control;
  const char* objectName;
  settingChoices (*choices)();
  std::string convertConfig::*field;
  const char* logFormat;
};

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

constexpr int simpleTab = 0;

// The target aspect of the Simple mode: the first choice, the source's own.
std::string sourceAspect() {
  return std::string(targetAspectChoices().front().value);
}

// The encoding drop-downs, in the order they are made (which orders their log lines).
constexpr std::array kEncodingSettings = {
    storingSetting{&settingsForm::videoCodec, "videoCodec", videoCodecChoices,
                   &convertConfig::VideoCodec, "video codec set to %s"},
    storingSetting{&settingsForm::encoderPreset, "encoderPreset", encoderPresetChoices,
                   &convertConfig::EncoderPreset, "encoder preset set to %s"},
    storingSetting{&settingsForm::bitrateMode, "bitrateMode", bitrateModeChoices,
                   &convertConfig::BitrateMode, "bitrate mode set to %s"},
    storingSetting{&settingsForm::targetResolution, "targetResolution", targetResolutionChoices,
                   &convertConfig::TargetResolution, "target resolution set to %s"},
    storingSetting{&settingsForm::frameRate, "frameRate", frameRateChoices,
                   &convertConfig::FrameRate, "frame rate set to %s"},
    storingSetting{&settingsForm::pixelFormat, "pixelFormat", pixelFormatChoices,
                   &convertConfig::PixelFormat, "pixel format set to %s"},
    storingSetting{&settingsForm::hardwareAccel, "hardwareAccel", hardwareAccelChoices,
                   &convertConfig::HardwareAccel, "hardware accel set to %s"},
    storingSetting{&settingsForm::audioCodec, "audioCodec", audioCodecChoices,
                   &convertConfig::AudioCodec, "audio codec set to %s"},
    storingSetting{&settingsForm::audioBitrate, "audioBitrate", audioBitrateChoices,
                   &convertConfig::AudioBitrate, "audio bitrate set to %s"},
    storingSetting{&settingsForm::audioChannels, "audioChannels", audioChannelsChoices,
                   &convertConfig::AudioChannels, "audio channels set to %s"},
};

constexpr storingSetting kQualitySetting{&settingsForm::quality, "quality", qualityChoices,
                                         &convertConfig::Quality, "quality preset %s"};

QWidget* vbox(std::initializer_list<QWidget*> widgets, const QString& objectName) {
  auto* box = new QWidget;
  box->setObjectName(objectName);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::Padding);
  for (QWidget* w : widgets) {
    column->addWidget(w);
  }
  return box;
}

// The DVD box, hidden: its title, which names the aspect control, the control and the
// information label.
QWidget* hiddenDVDBox(QWidget* aspect, QLabel* info) {
  QLabel* title = fieldTitle(QStringLiteral("DVD Aspect Ratio"));
  QWidget* box = vbox({title, aspect, info}, QStringLiteral("dvdBox"));
  ui::LabelControl(title, aspect);
  box->hide();
  return box;
}

QLineEdit* entry(const std::string& text, const QString& objectName,
                 const QString& placeholder = {}) {
  auto* edit = new QLineEdit(qs(text));
  edit->setObjectName(objectName);
  edit->setPlaceholderText(placeholder);
  return edit;
}

QCheckBox* checkBox(const QString& text, bool checked, const QString& objectName) {
  auto* box = new QCheckBox(text);
  box->setObjectName(objectName);
  box->setChecked(checked);
  return box;
}

}  // namespace

settingsForm::settingsForm(convertScreenState& state, QObject* parent)
    : QObject(parent), state_(state) {
  makeOutputControls();
  makeAspectControls();
  makeEncodingControls();
  // Connected last, so that setting the controls above did not apply DVD presets.
  dvdUpdateConnected_ = true;
  showUsableEncoders();
  connect(&state_.encoders(), &encoderAvailability::changed, this,
          &settingsForm::showUsableEncoders);
}

void settingsForm::makeOutputControls() {
  convertConfig& c = state_.convert();
  // One line that gives up width: a long output name never widens the panel.
  outputHint = new ui::ElidedLabel;
  outputHint->setObjectName(QStringLiteral("outputHint"));
  summary = noteLabel({});
  summary->setObjectName(QStringLiteral("conversionSummary"));
  sizeEstimate = buildSizeEstimateLabel(state_);
  snippetQuality = buildSnippetQualityLabel(state_);
  outputFolder = new outputFolderControl(state_, [this] { refreshHint(); });
  refreshHint();

  makeDVDAspectControl();
  dvdInfo = noteLabel({});
  dvdInfo->setObjectName(QStringLiteral("dvdInfo"));
  dvdBox = hiddenDVDBox(dvdAspect, dvdInfo);

  format = new settingCombo(formatChoices(), QStringLiteral("format"));
  format->setHandler([this](const std::string& label) {
    const formatOption* row = findFormatOption(label);
    if (row == nullptr) {
      return;
    }
    logging::Debug(logging::UI, "format set to %s", label);
    state_.convert().SelectedFormat = *row;
    refreshHint();
    if (dvdUpdateConnected_) {
      dvdUpdate();
    }
  });
  // A format the user picks brings its own codec ("MOV (ProRes)" is ProRes), when this machine
  // has its encoder; a build or a reset keeps the codec the settings hold.
  format->setPickHandler([this](const std::string& label) {
    const formatOption* row = findFormatOption(label);
    const std::string codec = row != nullptr ? videoCodecForFormat(*row) : std::string();
    if (!codec.empty() && videoCodec != nullptr &&
        state_.encoders().usable(encoderSetting::VideoCodec, codec)) {
      videoCodec->setValue(codec);
    }
  });
  format->setValue(c.SelectedFormat.Label);
  // The DVD box holds the aspect that applies to a stored DVD format, so it shows at once.
  showDVDBoxFor(c.SelectedFormat.Label, isDVDFormat(c.SelectedFormat));

  makeStoringCombo(kQualitySetting);

  outputName = entry(c.OutputBase, QStringLiteral("outputName"));
  connect(outputName, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.convert().OutputBase = text.toStdString();
    refreshHint();
  });

  inverseTelecine = checkBox(QStringLiteral("Smart Inverse Telecine"), c.InverseTelecine,
                             QStringLiteral("inverseTelecine"));
  connect(inverseTelecine, &QCheckBox::toggled, this, [this](bool on) {
    state_.convert().InverseTelecine = on;
    // A value the user chose holds for every file of a batch.
    state_.convert().InverseTelecineChosen = true;
    refreshSummary();
  });
  deinterlaceNote = noteLabel(qs(c.InverseAutoNotes));
  deinterlaceNote->setObjectName(QStringLiteral("deinterlaceNote"));
}

void settingsForm::makeDVDAspectControl() {
  // The DVD aspect shows the aspect a DVD output gets (dvdAspectFor). With a DVD format stored
  // and an aspect no DVD can have, that aspect is written too, so that the box shows what the
  // conversion uses; "Source" stays, as a DVD follows the source to the DVD aspect nearest it.
  // With any other format the build writes nothing: it must not turn every later conversion
  // into 16:9.
  const convertConfig& c = state_.convert();
  dvdAspect = new settingCombo(dvdAspectChoices(), QStringLiteral("dvdAspect"));
  dvdAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "DVD aspect set to %s", value);
    state_.convert().OutputAspect = value;
    // The target aspect is the same setting: its control follows.
    if (targetAspect != nullptr) {
      targetAspect->showValue(value);
      updateAspectBox();
    }
    refreshSummary();
  });
  // Following the source, the control shows the aspect the source gives; the user who picks
  // that very aspect (no change of the selection) chooses it all the same.
  connect(dvdAspect, &QComboBox::activated, this, [this](int index) {
    const std::string value = dvdAspect->itemData(index).toString().toStdString();
    if (index >= 0 && state_.convert().OutputAspect != value) {
      dvdAspect->setValue(value);
    }
  });
  if (isDVDFormat(c.SelectedFormat) && !isDVDAspect(c.OutputAspect) &&
      !isSourceAspect(c.OutputAspect)) {
    dvdAspect->setValue(shownDVDAspect());
  } else {
    dvdAspect->showValue(shownDVDAspect());
  }
}

void settingsForm::makeAspectControls() {
  convertConfig& c = state_.convert();
  targetAspect = new settingCombo(targetAspectChoices(), QStringLiteral("targetAspect"));
  targetAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "target aspect set to %s", value);
    state_.convert().OutputAspect = value;
    refreshSummary();
  });
  if (c.OutputAspect.empty()) {
    // No stored aspect means the source's own; shown as such without writing (or logging) it.
    targetAspect->showValue(sourceAspect());
  } else {
    targetAspect->setValue(c.OutputAspect);
  }

  aspectHandling = new radioChoice(aspectHandlingChoices(), QStringLiteral("aspectHandling"));
  aspectHandling->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "aspect handling set to %s", value);
    state_.convert().AspectHandling = value;
    refreshSummary();
  });
  aspectHandling->setValue(c.AspectHandling);
  QLabel* handlingTitle = fieldTitle(QStringLiteral("Aspect Handling"));
  ui::LabelControl(handlingTitle, aspectHandling);
  aspectBox =
      vbox({handlingTitle, aspectHandling,
            noteLabel(QStringLiteral("Shown when aspect differs; choose padding/fill style."))},
           QStringLiteral("aspectBox"));
  updateAspectBox();
  targetAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "target aspect set to %s", value);
    state_.convert().OutputAspect = value;
    // The DVD aspect is the same setting: its control shows what a DVD would get.
    dvdAspect->showValue(shownDVDAspect());
    updateAspectBox();
    refreshSummary();
  });
}

void settingsForm::makeEncodingControls() {
  convertConfig& c = state_.convert();
  coverDisplay = noteLabel({});
  coverDisplay->setObjectName(QStringLiteral("coverDisplay"));
  refreshCoverDisplay();

  // The drop-downs are made first: the entries and boxes log nothing and run no handler.
  for (const storingSetting& setting : kEncodingSettings) {
    makeStoringCombo(setting);
  }
  crf = entry(c.CRF, QStringLiteral("crf"), QStringLiteral("Auto (from Quality preset)"));
  connect(crf, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.convert().CRF = text.toStdString();
    refreshSummary();
  });
  videoBitrate = entry(c.VideoBitrate, QStringLiteral("videoBitrate"), QStringLiteral("5000k"));
  connect(videoBitrate, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.convert().VideoBitrate = text.toStdString();
    refreshSummary();
  });
  twoPass =
      checkBox(QStringLiteral("Enable Two-Pass Encoding"), c.TwoPass, QStringLiteral("twoPass"));
  connect(twoPass, &QCheckBox::toggled, this, [this](bool on) { state_.convert().TwoPass = on; });
}

void settingsForm::makeStoringCombo(const storingSetting& setting) {
  auto* combo = new settingCombo(setting.choices(), QString::fromLatin1(setting.objectName));
  this->*setting.control = combo;
  // The settings record is replaced only by assignment: the field stays the one to write.
  combo->setHandler(
      [this, field = setting.field, logFormat = setting.logFormat](const std::string& value) {
        state_.convert().*field = value;
        logging::Debug(logging::UI, logFormat, value);
        refreshSummary();
      });
  combo->setValue(state_.convert().*setting.field);
}

void settingsForm::refreshHint() {
  const convertConfig& c = state_.convert();
  outputHint->setFullText(qs(fmt::sprintf("Output file: %s", c.OutputFile())));
  // The tooltip names the whole path the output gets.
  const videoSource* source = state_.app().source().get();
  if (source != nullptr) {
    outputHint->setToolTip(qs(c.OutputPath(source->Path)));
  } else if (!c.OutputFolder.empty()) {
    outputHint->setToolTip(qs(paths::Join(c.OutputFolder, c.OutputFile())));
  } else {
    outputHint->setToolTip(qs(c.OutputFile() + " (next to the source)"));
  }
  updateSizeEstimate(state_);
  refreshSummary();
}

void settingsForm::refreshSummary() {
  if (summary == nullptr) {
    return;
  }
  const auto source = state_.app().source();
  const QString text =
      source == nullptr ? QString() : qs(directConversionSummary(state_.convert(), *source));
  if (summary->text() != text) {
    summary->setText(text);
  }
  summary->setVisible(!text.isEmpty());
}

void settingsForm::showUsableEncoders() {
  const std::array<std::pair<settingCombo*, encoderSetting>, 3> controls = {{
      {videoCodec, encoderSetting::VideoCodec},
      {audioCodec, encoderSetting::AudioCodec},
      {hardwareAccel, encoderSetting::HardwareAccel},
  }};
  const QString whyNot =
      QString::fromUtf8(kNotAvailableHere.data(), static_cast<qsizetype>(kNotAvailableHere.size()));
  for (const auto& [control, setting] : controls) {
    control->setUsable(
        [this, setting = setting](const std::string& value) {
          return state_.encoders().usable(setting, value);
        },
        whyNot);
  }
}

void settingsForm::refreshCoverDisplay() {
  coverDisplay->setText(QStringLiteral("Cover Art: ") + qs(state_.convert().CoverLabel()));
}

void settingsForm::onCoverChanged(const std::string& path) {
  if (path.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    return;
  }
  state_.convert().CoverArtPath = path;
  refreshCoverDisplay();
  if (refreshMetadata_) {
    refreshMetadata_();
  }
  refreshSummary();
}

void settingsForm::showDVDBoxFor(const std::string& formatLabel, bool isDVD) {
  const dvdPreset* preset = isDVD ? dvdPresetFor(formatLabel) : nullptr;
  dvdInfo->setText(preset != nullptr ? qs(preset->InfoText()) : QString());
  dvdBox->setVisible(isDVD);
}

void settingsForm::dvdUpdate() {
  convertConfig& c = state_.convert();
  const bool isDVD = isDVDFormat(c.SelectedFormat);
  showDVDBoxFor(c.SelectedFormat.Label, isDVD);
  const dvdPreset* preset = isDVD ? dvdPresetFor(c.SelectedFormat.Label) : nullptr;
  if (preset == nullptr) {
    return;
  }
  // The controls show the preset where it is one of their options (PAL's "25" is not one of
  // the frame rates, which then keep showing what they showed); the settings take it anyway.
  targetResolution->setValue(preset->TargetResolution);
  frameRate->setValue(preset->FrameRate);
  c.TargetResolution = preset->TargetResolution;
  c.FrameRate = preset->FrameRate;
  // A DVD is 4:3 or 16:9: the source's aspect becomes the nearest of them, shown and not
  // stored, so that the DVD follows the source it is made from; any other aspect becomes the
  // one the DVD box shows.
  if (isSourceAspect(c.OutputAspect)) {
    dvdAspect->showValue(shownDVDAspect());
  } else if (!isDVDAspect(c.OutputAspect)) {
    dvdAspect->setValue(shownDVDAspect());
  }
}

std::string settingsForm::shownDVDAspect() const {
  const videoSource* src = state_.app().source().get();
  return std::string(dvdAspectFor(state_.convert().OutputAspect, src != nullptr ? src->Width : 0,
                                  src != nullptr ? src->Height : 0));
}

void settingsForm::updateAspectBox() {
  const videoSource* src = state_.app().source().get();
  const bool differs =
      src != nullptr && aspectsDiffer(utils::AspectRatioFloat(src->Width, src->Height),
                                      resolveTargetAspect(state_.convert().OutputAspect, src));
  aspectBox->setVisible(differs);
}

void settingsForm::attachTabs(QTabWidget* tabs) {
  tabs_ = tabs;
  if (state_.convert().Mode == convertMode::Advanced) {
    tabs_->setCurrentIndex(1);
  }
  connect(tabs_, &QTabWidget::currentChanged, this, &settingsForm::onTabChanged);
  // A DVD format keeps its DVD aspect: a disc cannot take the source's own.
  if (state_.convert().Mode == convertMode::Simple &&
      !isDVDFormat(state_.convert().SelectedFormat)) {
    // The Simple mode converts at the source's own aspect, as its tab says.
    state_.convert().OutputAspect = sourceAspect();
    targetAspect->setValue(sourceAspect());
  }
}

void settingsForm::onTabChanged(int index) {
  if (index == simpleTab && isDVDFormat(state_.convert().SelectedFormat)) {
    state_.convert().Mode = convertMode::Simple;
    logging::Debug(logging::UI, "convert mode selected: Simple (DVD aspect kept at %s)",
                   state_.convert().OutputAspect);
  } else if (index == simpleTab) {
    state_.convert().Mode = convertMode::Simple;
    state_.convert().OutputAspect = sourceAspect();
    targetAspect->setValue(sourceAspect());
    updateAspectBox();
    logging::Debug(logging::UI, "convert mode selected: Simple (aspect locked to Source)");
  } else {
    state_.convert().Mode = convertMode::Advanced;
    logging::Debug(logging::UI, "convert mode selected: Advanced");
  }
}

void settingsForm::resetToDefaults() {
  // Where outputs go is the session's choice, not a conversion setting: it stays.
  std::string folder = std::move(state_.convert().OutputFolder);
  state_.convert() = resetConvertConfig();
  state_.convert().OutputFolder = std::move(folder);
  logging::Debug(logging::UI, "settings reset to defaults");
  format->setValue(state_.convert().SelectedFormat.Label);
  quality->setValue(state_.convert().Quality);
  outputName->setText(qs(state_.convert().OutputBase));
  refreshSummary();
}

void settingsForm::reset() {
  if (tabs_ != nullptr) {
    tabs_->setCurrentIndex(simpleTab);
  }
  state_.convert().Mode = convertMode::Simple;
  // The start values of these four; the other settings stay.
  const convertConfig start = startConvertConfig();
  format->setValue(start.SelectedFormat.Label);
  quality->setValue(start.Quality);
  aspectHandling->setValue(start.AspectHandling);
  targetAspect->setValue(start.OutputAspect);
  updateAspectBox();
  logging::Debug(logging::UI, "convert settings reset to defaults");
}

}  // namespace reelcraft
