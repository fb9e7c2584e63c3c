/*
 * Builds the dialogs for print resolution and ink intensities, and the menu tiles that sum up the
 * current settings. The shared state is AppSettings: controls write each edit straight into it,
 * and its changed signal makes the chooser, the rows and the tiles read it again. That is why the
 * dialogs have no step that applies or cancels edits. Widgets that follow the settings also read
 * them once in their constructor, since the signal reports later changes only.
 */
#include "prepare/dialogs/dpi_intensity.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "prepare/page/file_intake.h"
#include "prepare/dialogs/icc_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// A null widget falls back to the application object. The cast gives both branches of the
// conditional a common pointer type.
const AppLocalizations& textsFor(const QWidget* widget) {
  return AppLocalizations::of(widget ? static_cast<const QObject*>(widget) : qApp);
}

// A drop-down with its label above it.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The caption look, as the custom field's label beside it.
  column->addWidget(makeLabel(LabelRole::caption, label, box, QStringLiteral("dropdownLabel")));
  // The layout makes the box the control's parent, so deleting the box in DpiChooser::rebuild
  // deletes the drop-down with it.
  column->addWidget(control);
  return box;
}

// The value is stored as an int variant, the same type that rebuild later passes to setValue; the
// text is its plain digits.
std::vector<DropdownEntry> dpiEntries(const std::vector<int>& values) {
  std::vector<DropdownEntry> entries;
  for (int v : values) entries.push_back({QVariant(v), QString::number(v)});
  return entries;
}

// A channel missing from the map counts as unchanged, in line with IntensityRow::refresh, which
// shows it as 100. An empty map therefore gives false.
bool intensitiesChanged(const Intensities& intensities) {
  for (const auto& [channel, value] : intensities) {
    if (value != 100) return true;
  }
  return false;
}

}  // namespace

DpiChooser::DpiChooser(PrintSettingsStores stores, QWidget* parent)
    : QWidget(parent),
      settings_(&storeOrLocated(stores.settings)),
      console_(stores.console ? stores.console : standardConsole()) {
  setObjectName(QStringLiteral("dpiChooser"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  connect(settings_, &AppSettings::changed, this, &DpiChooser::rebuild);
  rebuild();
}

// Runs from the constructor and after every settings change. The controls are made anew only on
// the first run or when service mode flips; otherwise just the two setValue calls at the end take
// effect.
void DpiChooser::rebuild() {
  const bool servix = settings_->servixMode();
  const Resolution dpi = settings_->resolution();
  if (horizontal_ == nullptr || servix != shownServix_) {
    // The row's make-up follows service mode; a value change only moves the menus, so that the
    // custom field keeps what is being typed.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // takeAt hands over the layout item but not its widget, so both need their own clean-up.
    // Spacers and the stretch have no widget and only the item is deleted.
    while (QLayoutItem* item = row->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // Hidden at once so that the old control does not show beside the new row. Deletion waits
        // for the event loop, because the settings change may have started in a callback of one of
        // these controls.
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    shownServix_ = servix;
    const AppLocalizations& texts = textsFor(this);
    std::vector<int> verticals(std::begin(kVerticalDpis), std::end(kVerticalDpis));
    // The extra vertical resolution is offered in service mode only.
    if (servix) verticals.push_back(kServiceVerticalDpi);
    horizontal_ = new DropdownField(
        dpiEntries({std::begin(kHorizontalDpis), std::end(kHorizontalDpis)}), std::nullopt,
        [this](const QVariant& v) { settings_->setHorizontalDpi(v.toInt()); }, {}, this);
    horizontal_->setObjectName(QStringLiteral("horizontalDpi"));
    horizontal_->setFixedWidth(110);
    vertical_ = new DropdownField(
        dpiEntries(verticals), std::nullopt, [this](const QVariant& v) { settings_->setVerticalDpi(v.toInt()); }, {},
        this);
    vertical_->setObjectName(QStringLiteral("verticalDpi"));
    vertical_->setFixedWidth(110);
    row->addWidget(labelled(texts.prepare_hdpi(), horizontal_, this));
    row->addSpacing(16);
    row->addWidget(labelled(texts.prepare_vdpi(), vertical_, this));
    row->addSpacing(16);
    // The old field is already due for deletion, so the pointer must not survive a switch out of
    // service mode.
    custom_ = nullptr;
    if (servix) {
      NumberFieldOptions options;
      options.allowDecimal = false;
      options.allowNegative = false;
      options.label = QStringLiteral("custom DPI");
      options.onChanged = [this](const QString& text) { typedCustom(text); };
      // Reports no error for any text; typedCustom does the refusing and leaves a line on the
      // console.
      options.validator = [](const QString&) { return std::optional<QString>(); };
      custom_ = new NumberField(std::move(options), this);
      custom_->setObjectName(QStringLiteral("customDpi"));
      custom_->setFixedSize(115, 63);
      row->addWidget(custom_);
    }
    row->addStretch(1);
  }
  // Both paths end here: freshly made menus get their first value, existing ones follow the
  // settings.
  horizontal_->setValue(QVariant(dpi.hdpi));
  vertical_->setValue(QVariant(dpi.vdpi));
}

// Only a whole number above 0 reaches the settings: "720" is stored, while "", "12a" and "0" are
// logged and leave the old value in place.
void DpiChooser::typedCustom(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) {
    console_(QStringLiteral("custom DPI: not a whole number: ") + text);
    return;
  }
  // No resolution of 0 or less exists; the engine would divide by it.
  if (value <= 0) {
    console_(QStringLiteral("custom DPI: ignored ") + text);
    return;
  }
  // The custom field sets the vertical resolution; the horizontal one stays as chosen in its menu.
  settings_->setVerticalDpi(value);
}

// Needs no accept button, as the chooser has stored each choice by the time the dialog closes.
DpiDialog::DpiDialog(PrintSettingsStores stores, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dpiDialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("DPI"));
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->addWidget(makeDialogTitle(QStringLiteral("DPI"), this, QStringLiteral("title")));
  chooser_ = new DpiChooser(stores, this);
  layout->addWidget(chooser_);
  auto* box = new QDialogButtonBox(this);
  QPushButton* close = box->addButton(escapeMnemonics(textsFor(parent).general_close()), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  // In a QDialog, Enter presses an auto-default button; with this off, Enter in the custom field
  // does not close the dialog.
  close->setAutoDefault(false);
  connectCloseAction(close);
  layout->addWidget(box);
}

IntensityRow::IntensityRow(QString label, Channel channel, AppSettings* settings, QWidget* parent)
    : QWidget(parent), channel_(channel), settings_(&storeOrLocated(settings)) {
  setObjectName(QStringLiteral("intensityRow_") + QString::number(static_cast<int>(channel)));
  setFixedSize(250, 64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  QLabel* name = makeLabel(LabelRole::value, label, this, QStringLiteral("channelLabel"));
  setRole(name, roles::boldMutedText);
  name->setFixedWidth(20);
  row->addWidget(name);
  spin_ = new QSpinBox(this);
  spin_->setObjectName(QStringLiteral("intensitySpin"));
  // Percent, with 100 as the neutral middle.
  spin_->setRange(0, 200);
  spin_->setSingleStep(1);
  setTextPixelSize(spin_, 18);
  row->addWidget(spin_, 1);
  // Starts from the current map and replaces one channel, so the other rows' values survive. The
  // write comes back through changed to refresh, which finds the spin box already at that value
  // and does not set it again.
  connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
    Intensities copy = settings_->intensities();
    copy[channel_] = value;
    settings_->setIntensities(copy);
  });
  connect(settings_, &AppSettings::changed, this, &IntensityRow::refresh);
  refresh();
}

// Reads the spin box, not the settings; refresh keeps the two in step.
bool IntensityRow::showsError() const { return spin_->value() != 100; }

void IntensityRow::refresh() {
  const auto& intensities = settings_->intensities();
  const auto it = intensities.find(channel_);
  const int value = it == intensities.end() ? 100 : it->second;
  if (spin_->value() != value) {
    // Without the blocker, setValue would emit valueChanged and write the settings again while
    // their change is still being handled. The block ends with this scope.
    const QSignalBlocker block(spin_);
    spin_->setValue(value);
  }
  // Any value but 100 reads as a warning: outlined and in the error colour (the theme's spin box
  // style, which keeps the arrows).
  const QString outline = value != 100 ? QStringLiteral("warning") : QStringLiteral("none");
  // The style does not look at a changed property by itself, so the widget is unpolished and
  // polished again. Comparing first saves that work when only the number moved, say from 90 to 95.
  // On the first run the property is unset and differs from both names, so it is always written.
  if (spin_->property("outline").toString() != outline) {
    spin_->setProperty("outline", outline);
    spin_->style()->unpolish(spin_);
    spin_->style()->polish(spin_);
  }
}

IntensityDialog::IntensityDialog(PrintSettingsStores stores, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("intensityDialog"));
  setModal(true);
  // Resolved once, so that the five rows and the reset button work on the same object.
  AppSettings* settings = &storeOrLocated(stores.settings);
  const AppLocalizations& texts = textsFor(parent);
  setWindowTitle(texts.prepare_intensities());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->addWidget(makeDialogTitle(texts.prepare_intensities(), this, QStringLiteral("title")));
  auto* content = new QWidget(this);
  // Five rows of 64 take 320 of the 400 pixels in height; the gaps and the stretch below them
  // share the rest.
  content->setFixedSize(400, 400);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // Sets the order of the rows on screen and ties each letter to its channel.
  const std::pair<const char*, Channel> channels[] = {{"C", Channel::cyan},
                                                      {"M", Channel::magenta},
                                                      {"Y", Channel::yellow},
                                                      {"K", Channel::key},
                                                      {"W", Channel::fifth}};
  for (const auto& [label, channel] : channels) {
    auto* row = new IntensityRow(QString::fromLatin1(label), channel, settings, content);
    // Kept for row(); `content` is the parent and owns the rows.
    rows_.push_back(row);
    column->addWidget(row, 0, Qt::AlignLeft);
  }
  column->addStretch(1);
  layout->addWidget(content);
  auto* reset = new QPushButton(escapeMnemonics(texts.general_reset()), this);
  reset->setObjectName(QStringLiteral("resetButton"));
  reset->setAutoDefault(false);
  auto* close = new QPushButton(escapeMnemonics(texts.general_close()), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setAutoDefault(false);
  layout->addLayout(makeButtonRow({{reset, ButtonRole::destructive}, {close, ButtonRole::primary}}));
  // Fills a complete map and stores it in one call, so the settings never hold a half-reset state.
  // The dialog then closes as accepted, found through the button. The settings pointer is captured
  // by value, because the constructor's local is gone when the click comes.
  connect(reset, &QPushButton::clicked, this, [settings, reset] {
    Intensities all;
    for (Channel channel : kChannels) all[channel] = 100;
    settings->setIntensities(all);
    closeOwningDialog(reset, QDialog::Accepted);
  });
  connectCloseAction(close);
}

// Null when no row has the channel.
IntensityRow* IntensityDialog::row(Channel channel) const {
  for (IntensityRow* r : rows_) {
    if (r->channel() == channel) return r;
  }
  return nullptr;
}

// The label starts empty; each derived tile calls setLook in its own constructor to fill it.
MenuTile::MenuTile(char32_t glyph, QWidget* parent) : QWidget(parent) {
  setRole(this, roles::menuTile);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  icon_ = makeGlyphLabel(glyph, 22, this, QStringLiteral("tileIcon"));
  label_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("tileLabel"));
  // The size of the menu's other entries.
  setButtonTextStyle(label_);
  // Clicks go to the menu row around the tile; only the ICC switch takes its own.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon_);
  row->addWidget(label_);
  row->addStretch(1);
}

void MenuTile::setLook(const QString& text, bool amber) {
  amber_ = amber;
  label_->setText(text);
  // The theme draws an amber tile's texts in amber, on its dark band in the light theme (see paintEvent).
  setStyleProperty(this, "amber", amber);
  // The band is painted by this widget itself, so a change of `amber` needs a repaint even when
  // the text stays the same.
  update();
}

// A parent paints before its children, so the band lies behind the icon and the label.
void MenuTile::paintEvent(QPaintEvent*) {
  // Amber does not read on a light surface: there it sits on a dark band.
  if (!amber_ || AppTheme::current().colors().brightness != Brightness::light) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The width of the text itself, since the label may be wider than what it shows.
  const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text());
  // The taller of icon and text line, plus 4 pixels above and below: 22 and 18 give 30, which in a
  // tile 48 high starts at 9.
  const int height = std::max(icon_->sizeHint().height(), label_->fontMetrics().height()) + 8;
  // Begins with no width; setRight then stretches it without moving the left edge. With the icon
  // at 8, the label at 38 and a text 60 wide, the band runs from 2 to 104.
  QRect band(icon_->geometry().left() - 6, (this->height() - height) / 2, 0, height);
  band.setRight(label_->geometry().left() + textWidth + 6);
  // In a right-to-left layout the icon sits on the right and the text ends at the label's right
  // edge, so the band is measured from there, with the same margin of 6.
  if (layoutDirection() == Qt::RightToLeft) {
    band = QRect(label_->geometry().right() - textWidth - 6, band.top(), 0, height);
    band.setRight(icon_->geometry().right() + 6);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::current().colors().inverseSurface);
  p.drawRoundedRect(band, 6, 6);
}

DpiMenuTile::DpiMenuTile(PrintSettingsStores stores, QWidget* parent)
    : MenuTile(glyph::grain, parent), settings_(&storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("dpiMenuTile"));
  connect(settings_, &AppSettings::changed, this, &DpiMenuTile::refresh);
  refresh();
}

void DpiMenuTile::refresh() {
  const Resolution dpi = settings_->resolution();
  // Never amber: no resolution counts as a deviation here.
  setLook(formatResolution(dpi.hdpi, dpi.vdpi) + QStringLiteral(" DPI"), false);
}

IccMenuTile::IccMenuTile(PrintSettingsStores stores, QWidget* parent)
    : MenuTile(glyph::palette, parent), settings_(&storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("iccMenuTile"));
  // Gets the settings object already resolved for the tile, so the switch and the amber look
  // cannot follow different stores.
  switch_ = new ApplyIccSwitch({settings_, stores.selection, stores.navigator}, this);
  // Added after the base class's stretch, which pushes the switch to the far end of the tile. The
  // cast relies on MenuTile's constructor having installed a QHBoxLayout.
  static_cast<QHBoxLayout*>(layout())->addWidget(switch_);
  connect(settings_, &AppSettings::changed, this, &IccMenuTile::refresh);
  refresh();
}

// Amber while the profiles are switched off.
void IccMenuTile::refresh() { setLook(textsFor(this).general_icc(), !settings_->applyICCProfiles()); }

IntensityMenuTile::IntensityMenuTile(PrintSettingsStores stores, QWidget* parent)
    : MenuTile(glyph::opacity, parent), settings_(&storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("intensityMenuTile"));
  connect(settings_, &AppSettings::changed, this, &IntensityMenuTile::refresh);
  refresh();
}

// One channel off 100 is enough for amber: cyan at 100 and key at 95 gives it, and a reset takes
// it away.
void IntensityMenuTile::refresh() {
  setLook(textsFor(this).prepare_intensities(), intensitiesChanged(settings_->intensities()));
}

// Shows a fixed text, so it follows no settings and sets its look just once.
ImageSizeMenuTile::ImageSizeMenuTile(QWidget* parent) : MenuTile(glyph::photoSizeSelectLarge, parent) {
  setObjectName(QStringLiteral("imageSizeMenuTile"));
  setLook(textsFor(parent).prepare_image_size(), false);
}

// `context` becomes the dialog's parent as well as the place it is opened from; the result is
// openDialogFrom's own.
bool openDpiDialog(QWidget* context, PrintSettingsStores stores) {
  return openDialogFrom(context, new DpiDialog(stores, context), stores.navigator);
}

bool openIntensityDialog(QWidget* context, PrintSettingsStores stores) {
  return openDialogFrom(context, new IntensityDialog(stores, context), stores.navigator);
}

}  // namespace kv
