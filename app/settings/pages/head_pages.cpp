/*
 * Shows printer settings next to the user's edits and passes those edits on as pending values. A
 * page keeps a mirrored value with two sides: seen, from printer().settings(), and edited, from
 * the user. Input changes the edited side first and then reaches editor(): dwell times on focus
 * loss or a commit request, percentages when the slider commits, laser offsets and shot counts as
 * they change. In the other direction refresh() follows the printer and rewrites the widgets.
 * Constructors therefore create their widgets before calling watchStores(). The ink temperature
 * box uses no store and reports to a callback instead.
 */
#include "settings/pages/head_pages.h"

#include "controls/channel_names.h"
#include "controls/entry_rules.h"
#include "controls/entry_widgets.h"
#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/button_text.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/fields.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/pages/settings_frame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

namespace {

using k5::globals::InkChannel;

QVBoxLayout* pageColumn(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);
  return column;
}

// An empty entry shows the error state, without a message.
std::optional<QString> emptyIsError(const QString& text) {
  // The optional carries the verdict, not the string: an engaged but empty string marks the error,
  // while nullopt accepts the entry.
  if (text.isEmpty()) return QString();
  return std::nullopt;
}

}  // namespace

// ---- DwellTimePage ----------------------------------------------------------------------------

DwellTimePage::DwellTimePage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent),
      maximumValue_(printer().settings().dwelltimemax()),
      startValue_(printer().settings().dwelltimestart()) {
  setObjectName(QStringLiteral("dwellTimePage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  // Remembers the unit the start field is about to be built with, so that refresh() can tell when
  // the unit has changed since.
  shownUnit_ = unit();
  auto* column = pageColumn(this);

  NumberFieldOptions maximum = dwellTimeFieldOptions();
  maximum.initialValue = dwellTimeTextFromMilliseconds(maximumValue_.edited());
  maximum.validator = emptyIsError;
  maximum.onChanged = [this](const QString& text) {
    // Typing changes the edited value and sets the flag, but the editor hears nothing until
    // storeMaximum() runs. Half-typed numbers therefore never become pending values by themselves.
    maximumValue_.edit(dwellTimeMillisecondsFromText(text));
    maximumTyped_ = true;
  };
  // The argument is ignored because storeMaximum() takes its number from maximumValue_, which
  // onChanged has kept up to date.
  maximum.onFocusLost = [this](const std::optional<QString>&) { storeMaximum(); };
  column->addWidget(makeLabel(LabelRole::caption, l10n.settings_dwell_max_time_title(), this));
  maximum_ = new NumberField(maximum, this);
  maximum_->setObjectName(QStringLiteral("dwellTimeMaxField"));
  maximum_->setFixedWidth(kFieldWidth);
  column->addWidget(maximum_);

  NumberFieldOptions start = dwellDistanceFieldOptions(shownUnit_);
  start.initialValue = dwellDistanceTextFromStart(shownUnit_, startValue_.edited());
  start.validator = emptyIsError;
  start.onChanged = [this](const QString& text) {
    // The text is converted to the printer's own number at once, so startValue_ does not depend on
    // the unit the field shows.
    startValue_.edit(dwellStartFromDistanceText(unit(), text));
    startTyped_ = true;
  };
  start.onFocusLost = [this](const std::optional<QString>&) { storeStart(); };
  column->addWidget(makeLabel(LabelRole::caption, l10n.settings_dwell_apply_from_title(), this));
  start_ = new NumberField(start, this);
  start_->setObjectName(QStringLiteral("dwellTimeStartField"));
  start_->setFixedWidth(kFieldWidth);
  column->addWidget(start_);
  column->addStretch(1);

  // A save or a page switch while an entry still has the focus keeps what was typed.
  connect(&editor(), &PrinterSettingsEditor::commitRequested, this, &DwellTimePage::commit);
  // Pending values can also go away without this page's doing, so it listens to the editor and
  // resets fields whose edit is gone.
  connect(&editor(), &PrinterSettingsEditor::changed, this, &DwellTimePage::dropEditsNoLongerPending);
  watchStores();
}

// Can be called at any time: each half returns at once unless its field was typed in since it last
// stored.
void DwellTimePage::commit() {
  storeMaximum();
  storeStart();
}

// Only what the user typed, and only when it differs from the printer's value: typing the shown
// value back takes the pending one away, and a field that merely loses the focus stores nothing.
void DwellTimePage::storeMaximum() {
  if (!maximumTyped_) return;
  // Cleared even if nothing gets stored below, so a focus loss followed by a commit handles the
  // same entry once.
  maximumTyped_ = false;
  const bool differs = maximumValue_.edited() != maximumValue_.seen();
  // Suppose the printer's value is 1500. Typing 2000 differs and is stored as pending. Typing 1500
  // again does not differ, but it passes this line because 2000 is still pending, and the call
  // below then sends nullopt to remove it. With nothing pending, the editor is left alone.
  if (!differs && !editor().dwellTimeMax()) return;
  editor().setDwellTimeMax(differs ? std::optional<qint64>(maximumValue_.edited()) : std::nullopt);
}

// Works like storeMaximum(), on the distance from which the dwell time applies. Both sides of the
// comparison are the printer's own numbers, so a change of the display unit alone does not count
// as an edit.
void DwellTimePage::storeStart() {
  if (!startTyped_) return;
  startTyped_ = false;
  const bool differs = startValue_.edited() != startValue_.seen();
  if (!differs && !editor().dwellTimeStart()) return;
  editor().setDwellTimeStart(differs ? std::optional<qint64>(startValue_.edited()) : std::nullopt);
}

// After a save or a discard the page shows the printer's values again, whether or not the
// printer has reported a change; what it reports later replaces them as usual.
void DwellTimePage::dropEditsNoLongerPending() {
  // All three conditions are needed. A pending value means the edit still stands, and a set typed
  // flag means the user is in the middle of an entry that an unrelated editor change must not wipe
  // out. The last one avoids rewriting a field that already shows the printer's value.
  if (!editor().dwellTimeMax() && !maximumTyped_ && maximumValue_.edited() != maximumValue_.seen()) {
    maximumValue_.edit(maximumValue_.seen());
    maximum_->setText(dwellTimeTextFromMilliseconds(maximumValue_.edited()));
  }
  if (!editor().dwellTimeStart() && !startTyped_ && startValue_.edited() != startValue_.seen()) {
    startValue_.edit(startValue_.seen());
    // Uses shownUnit_ rather than unit(), so the number matches the suffix currently in the field.
    // A unit change is left to refresh(), which updates both together.
    start_->setText(dwellDistanceTextFromStart(shownUnit_, startValue_.edited()));
  }
}

// A field is rewritten only if follow() reports a renewed value or, for the start field, if the
// unit changed. Other refreshes leave the text alone, so they do not disturb someone who is
// typing.
void DwellTimePage::refresh() {
  const k5::settings::Settings& s = printer().settings();
  if (maximumValue_.follow(s.dwelltimemax())) {
    maximum_->setText(dwellTimeTextFromMilliseconds(maximumValue_.edited()));
    maximumTyped_ = false;
  }
  const bool newStart = startValue_.follow(s.dwelltimestart());
  if (newStart || shownUnit_ != unit()) {
    // A change of unit alone keeps the flag: the entry is merely shown differently and must still
    // be stored on the next focus loss or commit.
    if (newStart) startTyped_ = false;
    if (shownUnit_ != unit()) {
      // The limit and the suffix follow the unit; the typed value is shown in the new unit.
      shownUnit_ = unit();
      NumberFieldOptions options = dwellDistanceFieldOptions(shownUnit_);
      start_->suffixWidget()->setText(options.suffix);
    }
    start_->setText(dwellDistanceTextFromStart(shownUnit_, startValue_.edited()));
  }
}

// ---- UV intensity and beeper length -----------------------------------------------------------

PercentSliderPage::PercentSliderPage(const SettingsPageStores& stores, QWidget* parent, Read read, Store store,
                                     const QString& title, double maximum, const QString& minimumText,
                                     const QString& maximumText)
    : PrinterSettingsPage(stores, parent),
      read_(std::move(read)),
      store_(std::move(store)),
      maximum_(maximum),
      percentEnds_(minimumText.isEmpty() && maximumText.isEmpty()) {
  // Reads through the member because the parameter read has been moved from by now.
  value_ = MirroredValue<qint64>(read_(printer().settings()));
  auto* column = pageColumn(this);
  column->addWidget(heading(title));
  comparison_ = new SettingValueComparison(QString(), QString(), this);
  column->addWidget(comparison_);
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("percentRow"));
  row->setMaximumWidth(kRowWidth);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  // If the page was given no end texts, both labels start empty and refresh() fills them in.
  minimumLabel_ = makeLabel(LabelRole::value, minimumText, row);
  maximumLabel_ = makeLabel(LabelRole::value, maximumText, row);
  // The slider works in fractions while the settings are whole percentages, hence the factor of
  // 100 in the handlers and in refresh(). With a maximum of 1.0 a division is one percent; with
  // 2.0 it is two.
  slider_ = new DividedSlider(0, maximum, 100, row);
  slider_->setObjectName(QStringLiteral("percentSlider"));
  rowLayout->addWidget(minimumLabel_);
  rowLayout->addWidget(slider_, 1);
  rowLayout->addWidget(maximumLabel_);
  column->addWidget(row);
  column->addStretch(1);
  // While the slider moves, only the edited value and the comparison follow. The editor is left
  // out until the slider commits, so the positions passed on the way do not become pending.
  connect(slider_, &DividedSlider::moved, this, [this](double position) {
    value_.edit(roundedValue(position * 100.0));
    refresh();
  });
  connect(slider_, &DividedSlider::committed, this, [this](double position) {
    // The position is converted again here rather than relying on an earlier move. A position of
    // 0.37 gives 37 percent.
    value_.edit(roundedValue(position * 100.0));
    store_(editor(), value_.edited());
    refresh();
  });
  watchStores();
}

void PercentSliderPage::refresh() {
  // The result of follow() is not needed, since the widgets below are rewritten from value_ on
  // each refresh anyway.
  value_.follow(read_(printer().settings()));
  const QString locale = settings().localeText();
  comparison_->setValues(formatPercent(static_cast<double>(value_.seen()), locale),
                         formatPercent(static_cast<double>(value_.edited()), locale));
  if (percentEnds_) {
    minimumLabel_->setText(formatPercent(0, locale));
    // A maximum of 2.0 is shown as 200 percent.
    maximumLabel_->setText(formatPercent(maximum_ * 100, locale));
  }
  // The handle is left alone while the user holds it, as refresh() also runs from the move handler
  // and would otherwise pull it to the rounded value in mid-drag. The value label is still
  // updated.
  if (!slider_->slider()->isSliderDown()) slider_->setValue(static_cast<double>(value_.edited()) / 100.0);
  slider_->setValueLabel(QString::number(value_.edited()));
}

// The title is looked up while the base class is still being constructed, so this cannot serve as
// the context as it does in other pages; without a parent the application object is used. The
// fixed end texts turn off the locale's percentages at the ends.
UvIntensityPage::UvIntensityPage(const SettingsPageStores& stores, QWidget* parent)
    : PercentSliderPage(
          stores, parent, [](const k5::settings::Settings& s) { return qint64(s.uvintensity()); },
          [](PrinterSettingsEditor& editor, qint64 percent) { editor.setUvIntensity(percent); },
          AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp).settings_advanced_uvIntensity_title(),
          1.0, QStringLiteral("0"), QStringLiteral("100")) {
  setObjectName(QStringLiteral("uvIntensityPage"));
}

// The maximum of 2.0 lets the length go up to 200 percent, and the two empty end texts make
// refresh() label the ends with percentages in the locale's form.
BeeperLengthPage::BeeperLengthPage(const SettingsPageStores& stores, QWidget* parent)
    : PercentSliderPage(
          stores, parent, [](const k5::settings::Settings& s) { return qint64(s.beeperinterval()); },
          [](PrinterSettingsEditor& editor, qint64 percent) { editor.setBeeperInterval(percent); },
          AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp).settings_beeper_length_title(), 2.0,
          QString(), QString()) {
  setObjectName(QStringLiteral("beeperLengthPage"));
}

// ---- LaserOffsetPage --------------------------------------------------------------------------

LaserOffsetPage::LaserOffsetPage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), value_(LaserOffsetValue::fromMessage(printer().settings().laseroffset())) {
  setObjectName(QStringLiteral("laserOffsetPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  shownUnit_ = unit();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* column = pageColumn(body);
  topHeading_ = heading(l10n.settings_advanced_laserOffset_top_title());
  bottomHeading_ = heading(l10n.settings_advanced_laserOffset_bottom_title());
  topHeading_->setParent(body);
  bottomHeading_->setParent(body);
  // Must stay in the order of the Row enum, because the loop index serves both as the position
  // here and, after the cast, as the row.
  const char* names[] = {"laserX", "laserY", "laserXBottom", "laserYBottom"};
  for (int i = 0; i < 4; ++i) {
    const Row row = static_cast<Row>(i);
    if (row == x) column->addWidget(topHeading_);
    if (row == xBottom) column->addWidget(bottomHeading_);
    OffsetRow& r = rows_[static_cast<size_t>(i)];
    r.widget = new QWidget(body);
    r.widget->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Row"));
    auto* layout = new QVBoxLayout(r.widget);
    layout->setContentsMargins(0, 0, 0, 8);
    // Decides both the caption and whether a minus sign may be entered: the two Y rows accept
    // negative numbers, the two X rows do not.
    const bool isY = row == y || row == yBottom;
    layout->addWidget(makeLabel(LabelRole::caption,
                                isY ? l10n.settings_advanced_laserOffset_YlaserOffset_title()
                                    : l10n.settings_advanced_laserOffset_XlaserOffset_title(),
                                r.widget));
    r.comparison = new SettingValueComparison(QString(), QString(), r.widget);
    layout->addWidget(r.comparison);
    NumberFieldOptions options = laserOffsetFieldOptions(shownUnit_);
    options.allowNegative = isY;
    // The row is captured by value, so each field keeps reporting for its own row after the loop
    // has moved on.
    options.onChanged = [this, row](const QString& text) { type(row, text); };
    r.field = new NumberField(options, r.widget);
    r.field->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Field"));
    r.field->setMaximumWidth(kFieldWidth);
    layout->addWidget(r.field);
    column->addWidget(r.widget);
  }
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  // The fields were created without an initial text, so they are filled here from the edited
  // offsets.
  showFieldTexts();
  watchStores();
}

// Returns a reference so that callers can write an offset as well as read it. The yBottom case
// leaves the switch for the final return, which gives every path a result.
std::optional<qint64>& LaserOffsetPage::member(LaserOffsetValue& value, Row row) {
  switch (row) {
    case x:
      return value.x;
    case y:
      return value.y;
    case xBottom:
      return value.xBottom;
    case yBottom:
      break;
  }
  return value.yBottom;
}

qint64 LaserOffsetPage::fieldOf(const LaserOffsetValue& value, Row row) {
  // The const is cast away only to reuse member(); the value is read and not changed. An offset
  // that is absent counts as 0.
  return member(const_cast<LaserOffsetValue&>(value), row).value_or(0);
}

double LaserOffsetPage::shownMillimetres(const LaserOffsetValue& value, Row row) {
  // The Y offsets are shown with the opposite sign of what the printer stores.
  const double divisor = (row == y || row == yBottom) ? -1000.0 : 1000.0;
  // Stored thousandths become millimetres: 250 is shown as 0.25 in an X row and as -0.25 in a Y
  // row.
  const double shown = static_cast<double>(fieldOf(value, row)) / divisor;
  // Dividing 0 by -1000.0 gives a negative zero, which compares equal to 0 but can be printed with
  // a minus sign. Returning a plain 0.0 prevents that.
  return shown == 0 ? 0.0 : shown;
}

void LaserOffsetPage::type(Row row, const QString& text) {
  // The editor takes the four offsets as one value. Starting from a copy of the edited ones keeps
  // earlier changes to the other three rows.
  LaserOffsetValue edited = value_.edited();
  if (row == y || row == yBottom) {
    const auto stored = laserOffsetFromEntry(unit(), text);
    // Text that gives no number, such as an emptied field, leaves the last accepted offset in
    // place, both on the page and in the editor.
    if (!stored) return;
    member(edited, row) = *stored;
  } else {
    const auto number = parseDecimalNumber(text);
    if (!number) return;
    // Converts to millimetres first and then to whole thousandths: 0.25 entered in millimetres is
    // stored as 250.
    member(edited, row) = roundedValue(entryToMillimetres(unit(), *number) * 1000.0);
  }
  value_.edit(edited);
  editor().setLaserOffset(edited);
  // Brings the comparisons up to date. The text being typed stays as it is unless the printer's
  // value was renewed or the unit changed.
  refresh();
}

void LaserOffsetPage::showFieldTexts() {
  for (int i = 0; i < 4; ++i) {
    const Row row = static_cast<Row>(i);
    rows_[static_cast<size_t>(i)].field->setText(
        entryNumberText(millimetresToEntry(unit(), shownMillimetres(value_.edited(), row))));
    // Number and suffix are set together, since after a unit change either one alone would show a
    // wrong length.
    rows_[static_cast<size_t>(i)].field->suffixWidget()->setText(dwellDistanceSuffix(unit()));
  }
}

void LaserOffsetPage::refresh() {
  const bool renewed = value_.follow(LaserOffsetValue::fromMessage(printer().settings().laseroffset()));
  if (renewed || shownUnit_ != unit()) {
    shownUnit_ = unit();
    showFieldTexts();
  }
  // Older firmware gets just the first two rows, without headings, as there is then no top and
  // bottom to tell apart. Hidden rows keep their offsets, which still travel with the whole value
  // when another row is edited.
  const bool bottom = printer().isFirmwareAtLeast(QString::fromLatin1(kBottomOffsetsFirmware));
  topHeading_->setVisible(bottom);
  bottomHeading_->setVisible(bottom);
  rows_[xBottom].widget->setVisible(bottom);
  rows_[yBottom].widget->setVisible(bottom);
  for (int i = 0; i < 4; ++i) {
    const Row row = static_cast<Row>(i);
    rows_[static_cast<size_t>(i)].comparison->setValues(length(shownMillimetres(value_.seen(), row), true),
                                                        length(shownMillimetres(value_.edited(), row), true));
  }
}

// ---- InkShotCountPage -------------------------------------------------------------------------

InkShotCountPage::Counts InkShotCountPage::countsOf(const k5::globals::ChannelMap& map) {
  // The order is a rule: other methods index this array with the InkChannel value, so the fifth
  // channel has to come last.
  return {map.cyan(), map.magenta(), map.yellow(), map.key(), map.fifth()};
}

InkShotCountPage::InkShotCountPage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), counts_(countsOf(printer().settings().printshotnum())) {
  setObjectName(QStringLiteral("inkShotCountPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* flow = new FlowLayout(this, 8, 8);
  flow->setContentsMargins(16, 8, 16, 16);
  auto* resetBox = new QFrame(this);
  resetBox->setObjectName(QStringLiteral("inkShotResetBox"));
  resetBox->setFixedSize(kBoxWidth, kBoxHeight);
  auto* resetLayout = new QVBoxLayout(resetBox);
  reset_ = new QPushButton(escapeMnemonics(l10n.general_reset()), resetBox);
  reset_->setObjectName(QStringLiteral("inkShotResetButton"));
  resetLayout->addWidget(reset_, 0, Qt::AlignCenter);
  connect(reset_, &QPushButton::clicked, this, &InkShotCountPage::resetCounts);
  flow->addWidget(resetBox);
  for (int i = 0; i < 5; ++i) {
    const auto channel = static_cast<InkChannel>(i);
    tiles_[static_cast<size_t>(i)] = new ValueTile(
        channelName(channel, l10n), counts_.edited()[static_cast<size_t>(i)],
        [this, channel](std::int64_t count) { change(channel, count); }, this);
    tiles_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("valueTile%1").arg(i));
    flow->addWidget(tiles_[static_cast<size_t>(i)]);
  }
  watchStores();
}

// Two records are kept: counts_ holds all five counts for display, while the pending values grow
// by the one channel that changed. Whatever was already pending for other channels is read back
// first, so a second edit does not lose the first.
void InkShotCountPage::change(InkChannel channel, qint64 count) {
  Counts edited = counts_.edited();
  edited[static_cast<size_t>(channel)] = count;
  counts_.edit(edited);
  ChannelValues pending = editor().printshotNum().value_or(ChannelValues());
  pending.set(channel, count);
  editor().setPrintshotNum(pending);
}

void InkShotCountPage::resetCounts() {
  // All five edited counts, the hidden fifth's too, go back to the standard count. Only what the
  // page shows changes: the pending values stay as they are, and the tiles report nothing.
  Counts edited = counts_.edited();
  edited.fill(kRecommendedInkShotCount);
  counts_.edit(edited);
  for (ValueTile* tile : tiles_) tile->setValue(kRecommendedInkShotCount);
}

void InkShotCountPage::refresh() {
  // The tiles are rewritten only when follow() reports a renewed value, so a refresh for another
  // reason leaves the user's counts standing.
  if (counts_.follow(countsOf(printer().settings().printshotnum()))) {
    for (int i = 0; i < 5; ++i) tiles_[static_cast<size_t>(i)]->setValue(counts_.edited()[static_cast<size_t>(i)]);
  }
  // The tile of the fifth channel exists on every printer and is merely hidden where that channel
  // is not available, so code that loops over the tiles needs no special case.
  tiles_[k5::globals::FIFTH]->setVisible(printer().deviceState().fifthavailable());
}

// ---- InkTemperatureField ----------------------------------------------------------------------

InkTemperatureField::InkTemperatureField(const QString& label, qint64 printerValue, qint64 measured, qint64 edited,
                                         std::function<void(qint64)> onChanged, QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("inkTemperatureField"));
  setFixedSize(kWidth, kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(makeTextLabel(TextRole::titleMedium, label, this));
  comparison_ = new SettingValueComparison(QString(), QString(), this);
  column->addWidget(comparison_);
  spin_ = new QSpinBox(this);
  spin_->setRange(0, 60);
  spin_->setSuffix(QString::fromUtf16(kCelsiusSign));
  spin_->setFixedWidth(150);
  column->addWidget(spin_);
  column->addStretch(1);
  // Comes before the connection below, so showing the first values cannot reach the callback.
  setValues(printerValue, measured, edited);
  connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
    // The callback may be empty, and calling an empty std::function would throw, hence the second
    // test.
    if (!updating_ && onChanged_) onChanged_(value);
  });
}

void InkTemperatureField::setValues(qint64 printerValue, qint64 measured, qint64 edited) {
  // The comparison sets the printer's target against the measured temperature; the edited one
  // appears in the spin box alone.
  comparison_->setValues(formatTemperature(printerValue, true), formatTemperature(measured, true));
  // QSpinBox emits valueChanged during setValue() when the number differs. The flag keeps the
  // handler from reporting that as a change by the user.
  updating_ = true;
  // The clamp comes before the narrowing to int and matches the spin box's range: an edited value
  // of 75 is shown as 60. The caller is not told of the difference, since callbacks are muted
  // here.
  spin_->setValue(static_cast<int>(std::clamp<qint64>(edited, 0, 60)));
  updating_ = false;
}

}  // namespace kv
