/*
 * Builds the metadata card as a widget tree and returns it with a function that redraws its cover.
 * Without a source the build stops early at a title and a hint; with one it stacks a header, a
 * rule and a row that sets the values form beside the cover area. The source is read only while
 * building: its texts are copied into the labels and the copy button, so a changed source needs a
 * new panel. What runs later, the copy button and the refresh function, reaches the widgets
 * through guarded pointers.
 */
#include "gui/convert/metadata_panel.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/color.h"
#include "gui/convert/cover_drop_area.h"
#include "gui/convert/metadata_text.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/information_dialog.h"
#include "gui/ui/palette.h"
#include "gui/ui/rounded_panel.h"
#include "gui/ui/theme.h"
#include "gui/ui/wrapped_label.h"

namespace reelcraft {
namespace {

constexpr qreal cardRadius = 8;

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Plain text is forced because a label otherwise guesses the format, and a text holding something
// like "<b>" would be rendered as markup instead of being shown as it is.
QLabel* plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QFrame* separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* title() {
  QLabel* label = plainLabel(QStringLiteral("Metadata"));
  label->setObjectName(QStringLiteral("metadataTitle"));
  label->setFont(ui::MonoTheme::Font(0, true));
  return label;
}

QVBoxLayout* paddedColumn(QWidget* owner) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(ui::Padding, ui::Padding, ui::Padding, ui::Padding);
  column->setSpacing(ui::Padding);
  return column;
}

// A file name may be one long word ("holiday_clip_2024-07-14.mkv"); word wrapping alone would
// keep it on one line and widen the whole window. An invisible break opportunity after each
// separator lets it wrap at those.
QString breakableName(const std::string& name) {
  // For example "my_clip.mkv" gets a break after "my_" and another after "clip.". The result is
  // for display only: the copy button takes its text from metadataCopyText, which has no such
  // characters in it.
  QString shown;
  for (const QChar c : qs(name)) {
    shown += c;
    if (c == u'_' || c == u'-' || c == u'.' || c == u'/') {
      shown += QChar(0x200B);
    }
  }
  return shown;
}

// Lays out one row for each entry of metadataRows. The form and its labels start without a parent
// and get one when the finished layout is added below the content widget. The file row is
// recognised by its label text, so renaming "File" in metadataRows would turn off the breakable
// name here.
QLayout* valuesForm(const videoSource& src) {
  auto* form = new QFormLayout;
  form->setObjectName(QStringLiteral("metadataForm"));
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
  form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setHorizontalSpacing(2 * ui::Padding);
  form->setVerticalSpacing(0);
  for (const metadataRow& row : metadataRows(src)) {
    // Wrapped, and asked its height at many widths while the screen is laid out.
    auto* value =
        new ui::WrappedLabel(row.label == "File" ? breakableName(row.value) : qs(row.value));
    value->setObjectName(QStringLiteral("metadataValue"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* label = plainLabel(qs(row.label));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addRow(label, value);
  }
  return form;
}

// The header: the title and the copy button on the left, "Clear Video" on the right.
QLayout* header(QWidget* card, const videoSource& src, const metadataPanelCallbacks& callbacks) {
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::Padding);
  row->addWidget(title());
  // Made now and held by value in the button's handler, so a later click does not touch `src`,
  // which need not live that long.
  const QString copyText = qs(metadataCopyText(src));
  // The window is looked up at the click, not here: the card is still being built and has no
  // parent yet. Should the card be gone by then, the dialog gets no parent.
  QPointer<QWidget> where = card;
  QPushButton* copy = ui::MakeIconButton(QStringLiteral("📋"), [copyText, where] {
    QApplication::clipboard()->setText(copyText);
    showInformationDialog(where ? where->window() : nullptr, QStringLiteral("Copied"),
                          QStringLiteral("Metadata copied to clipboard"));
  });
  copy->setObjectName(QStringLiteral("copyMetadataButton"));
  ui::NameControl(copy, QStringLiteral("Copy metadata"),
                  QStringLiteral("Copy the metadata as text"));
  row->addWidget(copy);
  row->addStretch(1);
  QPushButton* clear =
      ui::MakeButton(QStringLiteral("Clear Video"), ui::Emphasis::Low, callbacks.clearVideo);
  clear->setObjectName(QStringLiteral("clearVideoButton"));
  row->addWidget(clear);
  return row;
}

}  // namespace

// The card is returned without a parent, so the caller has to place or delete it.
metadataPanel buildMetadataPanel(const videoSource* src, QSize minSize,
                                 metadataPanelCallbacks callbacks) {
  ui::PanelStyle look;
  look.radius = cardRadius;
  look.fill = ui::ToQColor(ui::cardColor);
  look.outline = ui::ToQColor(ui::gridColor);
  auto* card = new ui::RoundedPanel(look);
  card->setObjectName(QStringLiteral("metadataPanel"));
  card->setMinimumSize(minSize);
  // The card is dark whatever the desktop's palette says.
  QPalette p = card->palette();
  p.setColor(QPalette::WindowText, ui::ToQColor(ui::textColor));
  card->setPalette(p);

  // The content, inset by the padding once on the card and once inside.
  auto* content = new QWidget;
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(ui::Padding, ui::Padding, ui::Padding, ui::Padding);
  outer->addWidget(content);
  QVBoxLayout* column = paddedColumn(content);

  if (src == nullptr) {
    column->addWidget(title(), 0, Qt::AlignLeft);
    column->addWidget(separator());
    QLabel* hint = plainLabel(QStringLiteral("Load a clip to inspect its technical details."));
    hint->setObjectName(QStringLiteral("metadataHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    // A function that does nothing rather than an empty one: calling an empty std::function
    // throws, and this way the caller can refresh without asking whether there is a source.
    return {card, [] {}};
  }

  // The header takes its own copy of the clear callback, and the cover area below one of the drop
  // callback. Only the cover path callback is moved out of `callbacks`, further down.
  column->addLayout(header(card, *src, callbacks));
  column->addWidget(separator());

  // Owned by the content widget once its layout is added below; the guarded pointer turns null
  // when the card is destroyed, which the refresh function relies on.
  QPointer<CoverDropArea> cover = new CoverDropArea(callbacks.onCoverDropped);
  auto* coverColumn = new QVBoxLayout;
  // The stretch above takes the spare height and keeps the cover at the bottom of its column.
  coverColumn->addStretch(1);
  coverColumn->addWidget(cover);

  auto* area = new QHBoxLayout;
  area->setSpacing(2 * ui::Padding);
  // The stretch of 1 gives spare width to the values, while the cover column has none.
  area->addLayout(valuesForm(*src), 1);
  area->addLayout(coverColumn);
  column->addLayout(area, 1);

  // Asks for the path anew at each call, so a cover chosen later shows up without rebuilding the
  // panel. A missing callback counts as an empty path, which brings up the placeholder.
  auto refresh = [cover, coverArtPath = std::move(callbacks.coverArtPath)] {
    if (cover) {
      cover->showCover(coverArtPath ? coverArtPath() : std::string());
    }
  };
  // The first call fills the cover area before the card is shown; later calls are up to the
  // caller.
  refresh();
  return {card, refresh};
}

}  // namespace reelcraft
