#include "gui/convert/settings_form.h"

#include <utility>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/ratio_filters.h"
#include "core/logging.h"
#include "core/numbers.h"
#include "gui/convert/size_estimate_label.h"
#include "gui/shell/app_state.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

constexpr int simpleTab = 0;

std::vector<std::string> formatLabels() {
  std::vector<std::string> labels;
  for (const formatOption& option : formatOptions()) {
    labels.push_back(option.Label);
  }
  return labels;
}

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

settingsForm::settingsForm(appState& state, QObject* parent) : QObject(parent), state_(state) {
  makeOutputControls();
  makeAspectControls();
  makeEncodingControls();
  // Connected last, so that setting the controls above did not apply DVD presets.
  dvdUpdateConnected_ = true;
}

void settingsForm::makeOutputControls() {
  convertConfig& c = state_.convert;
  // One line that gives up width: a long output name never widens the panel.
  outputHint = new ui::ElidedLabel;
  outputHint->setObjectName(QStringLiteral("outputHint"));
  sizeEstimate = buildSizeEstimateLabel(state_);
  refreshHint();

  // The DVD aspect shows the aspect a DVD output gets (dvdAspectFor). With a DVD format stored
  // that aspect is written too, so that the box shows what the conversion uses; with any other
  // format the build writes nothing: it must not turn every later conversion into 16:9.
  dvdAspect = new settingCombo({"4:3", "16:9"}, QStringLiteral("dvdAspect"));
  dvdAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "DVD aspect set to %s", value);
    state_.convert.OutputAspect = value;
    // The target aspect is the same setting: its control follows.
    if (targetAspect != nullptr) {
      targetAspect->showValue(value);
      updateAspectBox();
    }
  });
  if (isDVDFormat(c.SelectedFormat) && !isDVDAspect(c.OutputAspect)) {
    dvdAspect->setValue(std::string(dvdAspectFor(c.OutputAspect)));
  } else {
    dvdAspect->showValue(std::string(dvdAspectFor(c.OutputAspect)));
  }
  dvdInfo = noteLabel({});
  dvdInfo->setObjectName(QStringLiteral("dvdInfo"));
  dvdBox = vbox({fieldTitle(QStringLiteral("DVD Aspect Ratio")), dvdAspect, dvdInfo},
                QStringLiteral("dvdBox"));
  dvdBox->hide();

  format = new settingCombo(formatLabels(), QStringLiteral("format"));
  format->setHandler([this](const std::string& label) {
    const formatOption* row = findFormatOption(label);
    if (row == nullptr) {
      return;
    }
    logging::Debug(logging::UI, "format set to %s", label);
    state_.convert.SelectedFormat = *row;
    refreshHint();
    if (dvdUpdateConnected_) {
      dvdUpdate();
    }
  });
  // A format the user picks brings its own codec ("MOV (ProRes)" is ProRes); a build or a reset
  // keeps the codec the settings hold.
  format->setPickHandler([this](const std::string& label) {
    const formatOption* row = findFormatOption(label);
    const std::string codec = row != nullptr ? videoCodecForFormat(*row) : std::string();
    if (!codec.empty() && videoCodec != nullptr) {
      videoCodec->setValue(codec);
    }
  });
  format->setValue(c.SelectedFormat.Label);
  // The DVD box holds the aspect that applies to a stored DVD format, so it shows at once.
  showDVDBoxFor(c.SelectedFormat.Label, isDVDFormat(c.SelectedFormat));

  quality = storingCombo({"Draft (CRF 28)", "Standard (CRF 23)", "High (CRF 18)", "Lossless"},
                         "quality", c.Quality, "quality preset %s");

  outputName = entry(c.OutputBase, QStringLiteral("outputName"));
  connect(outputName, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.convert.OutputBase = text.toStdString();
    refreshHint();
  });

  inverseTelecine = checkBox(QStringLiteral("Smart Inverse Telecine"), c.InverseTelecine,
                             QStringLiteral("inverseTelecine"));
  connect(inverseTelecine, &QCheckBox::toggled, this, [this](bool on) {
    state_.convert.InverseTelecine = on;
    // A value the user chose holds for every file of a batch.
    state_.convert.InverseTelecineChosen = true;
  });
  deinterlaceNote = noteLabel(qs(c.InverseAutoNotes));
  deinterlaceNote->setObjectName(QStringLiteral("deinterlaceNote"));
}

void settingsForm::makeAspectControls() {
  convertConfig& c = state_.convert;
  targetAspect = new settingCombo({"Source", "16:9", "4:3", "1:1", "9:16", "21:9"},
                                  QStringLiteral("targetAspect"));
  targetAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "target aspect set to %s", value);
    state_.convert.OutputAspect = value;
  });
  if (c.OutputAspect.empty()) {
    // No stored aspect means the source's own; shown as such without writing (or logging) it.
    targetAspect->showValue("Source");
  } else {
    targetAspect->setValue(c.OutputAspect);
  }

  aspectHandling =
      new radioChoice({"Auto", "Crop", "Letterbox", "Pillarbox", "Blur Fill", "Stretch"},
                      QStringLiteral("aspectHandling"));
  aspectHandling->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "aspect handling set to %s", value);
    state_.convert.AspectHandling = value;
  });
  aspectHandling->setValue(c.AspectHandling);
  aspectBox =
      vbox({fieldTitle(QStringLiteral("Aspect Handling")), aspectHandling,
            noteLabel(QStringLiteral("Shown when aspect differs; choose padding/fill style."))},
           QStringLiteral("aspectBox"));
  updateAspectBox();
  targetAspect->setHandler([this](const std::string& value) {
    logging::Debug(logging::UI, "target aspect set to %s", value);
    state_.convert.OutputAspect = value;
    updateAspectBox();
  });
}

void settingsForm::makeEncodingControls() {
  convertConfig& c = state_.convert;
  coverDisplay = noteLabel({});
  coverDisplay->setObjectName(QStringLiteral("coverDisplay"));
  refreshCoverDisplay();

  videoCodec =
      storingCombo(videoCodecChoices(), "videoCodec", c.VideoCodec, "video codec set to %s");
  encoderPreset = storingCombo({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                                "slow", "slower", "veryslow"},
                               "encoderPreset", c.EncoderPreset, "encoder preset set to %s");
  bitrateMode =
      storingCombo({"CRF", "CBR", "VBR"}, "bitrateMode", c.BitrateMode, "bitrate mode set to %s");
  crf = entry(c.CRF, QStringLiteral("crf"), QStringLiteral("Auto (from Quality preset)"));
  connect(crf, &QLineEdit::textChanged, this,
          [this](const QString& text) { state_.convert.CRF = text.toStdString(); });
  videoBitrate = entry(c.VideoBitrate, QStringLiteral("videoBitrate"), QStringLiteral("5000k"));
  connect(videoBitrate, &QLineEdit::textChanged, this,
          [this](const QString& text) { state_.convert.VideoBitrate = text.toStdString(); });
  targetResolution =
      storingCombo({"Source", "720p", "1080p", "1440p", "4K", "NTSC (720×480)", "PAL (720×576)"},
                   "targetResolution", c.TargetResolution, "target resolution set to %s");
  frameRate =
      storingCombo({"Source", "24", "30", "60"}, "frameRate", c.FrameRate, "frame rate set to %s");
  pixelFormat = storingCombo({"yuv420p", "yuv422p", "yuv444p"}, "pixelFormat", c.PixelFormat,
                             "pixel format set to %s");
  hardwareAccel = storingCombo({"none", "nvenc", "vaapi", "qsv", "videotoolbox"}, "hardwareAccel",
                               c.HardwareAccel, "hardware accel set to %s");
  twoPass =
      checkBox(QStringLiteral("Enable Two-Pass Encoding"), c.TwoPass, QStringLiteral("twoPass"));
  connect(twoPass, &QCheckBox::toggled, this, [this](bool on) { state_.convert.TwoPass = on; });

  audioCodec = storingCombo({"AAC", "Opus", "MP3", "FLAC", "Copy"}, "audioCodec", c.AudioCodec,
                            "audio codec set to %s");
  audioBitrate = storingCombo({"128k", "192k", "256k", "320k"}, "audioBitrate", c.AudioBitrate,
                              "audio bitrate set to %s");
  audioChannels = storingCombo({"Source", "Mono", "Stereo", "5.1"}, "audioChannels",
                               c.AudioChannels, "audio channels set to %s");
}

settingCombo* settingsForm::storingCombo(const std::vector<std::string>& options,
                                         const char* objectName, std::string& field,
                                         const char* logFormat) {
  auto* combo = new settingCombo(options, QString::fromLatin1(objectName));
  // `field` is a member of the state's settings record, which is replaced only by assignment.
  combo->setHandler([&field, logFormat](const std::string& value) {
    field = value;
    logging::Debug(logging::UI, logFormat, value);
  });
  combo->setValue(field);
  return combo;
}

void settingsForm::refreshHint() {
  outputHint->setFullText(qs(fmt::sprintf("Output file: %s", state_.convert.OutputFile())));
  updateSizeEstimate(state_);
}

void settingsForm::refreshCoverDisplay() {
  coverDisplay->setText(QStringLiteral("Cover Art: ") + qs(state_.convert.CoverLabel()));
}

void settingsForm::onCoverChanged(const std::string& path) {
  if (path.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    return;
  }
  state_.convert.CoverArtPath = path;
  refreshCoverDisplay();
  if (refreshMetadata_) {
    refreshMetadata_();
  }
}

void settingsForm::showDVDBoxFor(const std::string& formatLabel, bool isDVD) {
  const dvdPreset* preset = isDVD ? dvdPresetFor(formatLabel) : nullptr;
  dvdInfo->setText(preset != nullptr ? qs(preset->InfoText()) : QString());
  dvdBox->setVisible(isDVD);
}

void settingsForm::dvdUpdate() {
  convertConfig& c = state_.convert;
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
  // A DVD is 4:3 or 16:9: any other aspect becomes the one the DVD box shows.
  if (!isDVDAspect(c.OutputAspect)) {
    dvdAspect->setValue(std::string(dvdAspectFor(c.OutputAspect)));
  }
}

void settingsForm::updateAspectBox() {
  const videoSource* src = state_.source.get();
  const bool differs =
      src != nullptr && aspectsDiffer(utils::AspectRatioFloat(src->Width, src->Height),
                                      resolveTargetAspect(state_.convert.OutputAspect, src));
  aspectBox->setVisible(differs);
}

void settingsForm::attachTabs(QTabWidget* tabs) {
  tabs_ = tabs;
  if (state_.convert.Mode == "Advanced") {
    tabs_->setCurrentIndex(1);
  }
  connect(tabs_, &QTabWidget::currentChanged, this, &settingsForm::onTabChanged);
  // A DVD format keeps its DVD aspect: a disc cannot take the source's own.
  if (state_.convert.Mode == "Simple" && !isDVDFormat(state_.convert.SelectedFormat)) {
    // The Simple mode converts at the source's own aspect, as its tab says.
    state_.convert.OutputAspect = "Source";
    targetAspect->setValue("Source");
  }
}

void settingsForm::onTabChanged(int index) {
  if (index == simpleTab && isDVDFormat(state_.convert.SelectedFormat)) {
    state_.convert.Mode = "Simple";
    logging::Debug(logging::UI, "convert mode selected: Simple (DVD aspect kept at %s)",
                   state_.convert.OutputAspect);
  } else if (index == simpleTab) {
    state_.convert.Mode = "Simple";
    state_.convert.OutputAspect = "Source";
    targetAspect->setValue("Source");
    updateAspectBox();
    logging::Debug(logging::UI, "convert mode selected: Simple (aspect locked to Source)");
  } else {
    state_.convert.Mode = "Advanced";
    logging::Debug(logging::UI, "convert mode selected: Advanced");
  }
}

void settingsForm::resetToDefaults() {
  state_.convert = resetConvertConfig();
  logging::Debug(logging::UI, "settings reset to defaults");
  format->setValue(state_.convert.SelectedFormat.Label);
  quality->setValue("Standard (CRF 23)");
  outputName->setText(QStringLiteral("converted"));
}

void settingsForm::reset() {
  if (tabs_ != nullptr) {
    tabs_->setCurrentIndex(simpleTab);
  }
  state_.convert.Mode = "Simple";
  format->setValue("MP4 (H.264)");
  quality->setValue("Standard (CRF 23)");
  aspectHandling->setValue("Auto");
  targetAspect->setValue("Source");
  updateAspectBox();
  logging::Debug(logging::UI, "convert settings reset to defaults");
}

}  // namespace reelcraft
