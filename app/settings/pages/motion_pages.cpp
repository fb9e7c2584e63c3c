/*
 * Builds the settings pages for Y speed, distance control, wheel diameter and disconnect
 * behaviour, whose changes go to the settings editor and not directly to the printer. Each page
 * holds mirrored values with a seen and an edited side. The printer's report enters through
 * follow() in refresh(), user input enters through edit() and is then handed to the editor, and
 * the widgets are drawn from the result. Each constructor calls watchStores() last, when the
 * widgets that refresh() uses exist.
 */
#include "settings/pages/motion_pages.h"

#include "controls/entry_rules.h"
#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/button_text.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/pages/settings_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// The speed limits are in millimetres per second. The 400 between them split into 40 divisions
// makes one division 10 mm/s, which is exactly one unit of the stored speed.
constexpr double kSpeedMinimumMm = 100;
constexpr double kSpeedMaximumMm = 500;
constexpr int kSpeedDivisions = 40;
constexpr int kMenuWidth = 400;
constexpr int kNarrowestMenu = 160;
constexpr int kDisconnectMenuHeight = 48;  // the disconnect behaviour menu is 400 x 48

QVBoxLayout* pageColumn(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);
  return column;
}

}  // namespace

// The colour is baked into the pixmap at the time of the call, so an icon made earlier keeps its
// old colour after a theme change.
QIcon themedImageIcon(const QString& path) {
  // The images are drawn in one grey; they take the theme's text colour so that they show on
  // light and dark alike.
  QPixmap image(path);
  // An image that cannot be loaded gives an empty icon, and no painter is started on a pixmap
  // without a size.
  if (image.isNull()) return {};
  QPixmap tinted(image.size());
  tinted.fill(Qt::transparent);
  QPainter painter(&tinted);
  painter.drawPixmap(0, 0, image);
  // SourceIn keeps the alpha already in the pixmap and replaces only the colour, so the fill takes
  // the shape of the drawing. The image must be drawn first; on the bare transparent pixmap the
  // fill would leave nothing visible.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(tinted.rect(), AppTheme::current().colors().onSurface);
  // Painting ends before the pixmap is copied into the icon, so the copy is not taken from a
  // pixmap still being painted on.
  painter.end();
  return QIcon(tinted);
}

// One shown unit is 10 raw units, ten times finer than a step of wheelDiameterSteps(): raw 147960
// is shown as 10 here but counts as 1 step there. A larger raw diameter gives a smaller number.
qint64 wheelDiameterShown(qint64 raw) {
  return roundedValue((static_cast<double>(kWheelDiameterReference) - static_cast<double>(raw)) / 10.0);
}

// ---- SpeedPage --------------------------------------------------------------------------------

SpeedPage::SpeedPage(const SettingsPageStores& stores, QWidget* parent) : PrinterSettingsPage(stores, parent) {
  setObjectName(QStringLiteral("speedPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  const k5::settings::Settings& s = printer().settings();
  // Speeds are stored in units of 10 mm/s, so a stored 30 appears as 300 mm/s. speedAt() and
  // showSection() convert in opposite directions and must keep the same factor.
  ySpeed_.value = MirroredValue<qint64>(s.yspeed());
  yResetSpeed_.value = MirroredValue<qint64>(s.yresetspeed());
  auto* column = pageColumn(this);
  buildSection(ySpeed_, l10n.settings_advanced_ySpeed_title(), false);
  buildSection(yResetSpeed_, l10n.settings_advanced_ySpeed_yResetSpeed_title(), true);
  for (Section* section : {&ySpeed_, &yResetSpeed_}) {
    column->addWidget(section->heading);
    column->addWidget(section->comparison);
    auto* row = new QHBoxLayout;
    row->addWidget(section->minimumLabel);
    row->addWidget(section->slider, 1);
    row->addWidget(section->maximumLabel);
    column->addLayout(row);
    column->addSpacing(12);
  }
  column->addStretch(1);
  watchStores();
}

// Fills one section and wires its slider; the constructor does the layout afterwards. The handlers
// hold a reference to the section, so it has to be a member that lives as long as the slider,
// never a temporary.
void SpeedPage::buildSection(Section& section, const QString& title, bool reset) {
  section.heading = heading(title);
  section.comparison = new SettingValueComparison(QString(), QString(), this);
  section.minimumLabel = makeLabel(LabelRole::value, QString(), this);
  section.maximumLabel = makeLabel(LabelRole::value, QString(), this);
  section.slider = new DividedSlider(kSpeedMinimumMm, kSpeedMaximumMm, kSpeedDivisions, this);
  section.slider->setObjectName(reset ? QStringLiteral("yResetSpeedSlider") : QStringLiteral("ySpeedSlider"));
  // While the thumb moves, only the page's edited value and its texts change. The editor hears of
  // the speed once, when the slider commits.
  connect(section.slider, &DividedSlider::moved, this, [this, &section](double position) {
    section.value.edit(speedAt(position));
    showSection(section);
  });
  connect(section.slider, &DividedSlider::committed, this, [this, &section, reset](double position) {
    section.value.edit(speedAt(position));
    showSection(section);
    if (reset) {
      editor().setYResetSpeed(section.value.edited());
    } else {
      editor().setYSpeed(section.value.edited());
    }
  });
}

// The position is in the user's display unit, so it is converted to millimetres before being
// scaled to the stored unit. A position that converts to 250 mm is stored as 25.
qint64 SpeedPage::speedAt(double position) const { return roundedValue(entryToMillimetres(unit(), position) / 10.0); }

void SpeedPage::refresh() {
  const k5::settings::Settings& s = printer().settings();
  ySpeed_.value.follow(s.yspeed());
  yResetSpeed_.value.follow(s.yresetspeed());
  showSection(ySpeed_);
  showSection(yResetSpeed_);
}

void SpeedPage::showSection(Section& section) {
  const QString perSecond = QStringLiteral("/s");
  section.comparison->setValues(length(static_cast<double>(section.value.seen()) * 10.0) + perSecond,
                                length(static_cast<double>(section.value.edited()) * 10.0) + perSecond);
  section.minimumLabel->setText(length(kSpeedMinimumMm) + perSecond);
  section.maximumLabel->setText(length(kSpeedMaximumMm) + perSecond);
  // Limits and texts are set again on each pass because the display unit may have changed. The
  // range goes first, so that the value set below is placed on the new scale and not on the old
  // one.
  section.slider->setRange(millimetresToEntry(unit(), kSpeedMinimumMm), millimetresToEntry(unit(), kSpeedMaximumMm));
  // A refresh can arrive in the middle of a drag; the thumb is then left under the user's hand
  // while the label still follows the edited value.
  if (!section.slider->slider()->isSliderDown()) {
    section.slider->setValue(millimetresToEntry(unit(), static_cast<double>(section.value.edited()) * 10.0));
  }
  section.slider->setValueLabel(length(static_cast<double>(section.value.edited()) * 10.0) + perSecond);
}

// ---- DistanceControlModePage -------------------------------------------------------------------

DistanceControlModePage::DistanceControlModePage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent),
      value_(DistanceControlModeValue::fromMessage(printer().settings().automaticdistancecontrolmode())) {
  setObjectName(QStringLiteral("distanceControlModePage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  // Remembers the unit the lookahead text is written in, so that refresh() can tell when the text
  // needs converting.
  shownUnit_ = unit();
  auto* column = pageColumn(this);
  notice_ = new FirmwareRequirementNotice(QString::fromLatin1(kRequiredFirmware), printer(), settings(), this);
  column->addWidget(notice_);
  content_ = new QWidget(this);
  auto* inner = new QVBoxLayout(content_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(12);
  inner->addWidget(heading(l10n.settings_advanced_distCtrlMode_title()));
  // Mode 0 is simple and mode 1 is lookahead; a mode that was not reported is treated as 0
  // throughout this page.
  mode_ = new DropdownField(
      {{QVariant(qint64(0)), l10n.settings_advanced_distCtrlMode_simple()},
       {QVariant(qint64(1)), l10n.settings_advanced_distCtrlMode_lookahead()}},
      QVariant(value_.edited().mode.value_or(0)), [this](const QVariant& value) { chooseMode(value.toLongLong()); },
      QString(), content_);
  mode_->setObjectName(QStringLiteral("distanceControlModeMenu"));
  // At most this wide; narrower where the page is (a narrow window).
  mode_->setMaximumWidth(kMenuWidth);
  mode_->setMinimumWidth(kNarrowestMenu);
  inner->addWidget(mode_);
  NumberFieldOptions options;
  options.allowDecimal = true;
  options.allowNegative = false;
  options.label = l10n.settings_advanced_distCtrlMode_lookahead();
  options.suffix = dwellDistanceSuffix(shownUnit_);
  options.onChanged = [this](const QString& text) { typeLookahead(text); };
  lookahead_ = new NumberField(options, content_);
  lookahead_->setObjectName(QStringLiteral("lookaheadField"));
  lookahead_->setMaximumWidth(kMenuWidth);
  lookahead_->setMinimumWidth(kNarrowestMenu);
  inner->addWidget(lookahead_);
  column->addWidget(content_);
  column->addStretch(1);
  // The field needs its first text here, since refresh() writes it only after a renewed value or a
  // change of unit.
  showLookaheadText();
  watchStores();
}

void DistanceControlModePage::refresh() {
  const bool supported = printer().isFirmwareAtLeast(QString::fromLatin1(kRequiredFirmware));
  notice_->setVisible(!supported);
  content_->setVisible(supported);
  const bool renewed =
      value_.follow(DistanceControlModeValue::fromMessage(printer().settings().automaticdistancecontrolmode()));
  // The text is rewritten only when the mirrored value was renewed or the unit changed. Doing so
  // on each refresh would replace half-typed input, such as "1." on the way to "1.5".
  if (renewed || shownUnit_ != unit()) {
    shownUnit_ = unit();
    lookahead_->suffixWidget()->setText(dwellDistanceSuffix(shownUnit_));
    showLookaheadText();
  }
  mode_->setValue(QVariant(value_.edited().mode.value_or(0)));
  // The field is only hidden in simple mode. Its value stays in the edited message and shows again
  // when lookahead is chosen.
  lookahead_->setVisible(value_.edited().mode.value_or(0) == 1);
}

void DistanceControlModePage::showLookaheadText() {
  // The lookahead distance is stored in tenths of a millimetre, so 25 means 2.5 mm;
  // typeLookahead() multiplies by the same 10. A missing distance is shown as zero.
  const double millimetres = static_cast<double>(value_.edited().lookahead.value_or(0)) / 10.0;
  lookahead_->setText(entryNumberText(millimetresToEntry(unit(), millimetres)));
}

void DistanceControlModePage::chooseMode(qint64 mode) {
  // Choosing the mode already in force makes no edit. As an unset mode counts as 0, choosing
  // simple then leaves it unset.
  if (value_.edited().mode.value_or(0) == mode) return;
  // The editor takes mode and lookahead together, so the whole edited value is copied and one part
  // changed. Starting from an empty value would drop the other part.
  DistanceControlModeValue edited = value_.edited();
  edited.mode = mode;
  value_.edit(edited);
  editor().setAutomaticDistanceControlMode(edited);
  refresh();
}

// Text that is not a number, such as an emptied field, is ignored and the last valid distance
// stays. There is no refresh() here, so the typing is left alone: 1.24 mm is stored as 12 while
// the field still reads 1.24.
void DistanceControlModePage::typeLookahead(const QString& text) {
  const auto number = parseDecimalNumber(text);
  if (!number) return;
  DistanceControlModeValue edited = value_.edited();
  edited.lookahead = roundedValue(entryToMillimetres(unit(), *number) * 10.0);
  value_.edit(edited);
  editor().setAutomaticDistanceControlMode(edited);
}

// ---- WheelDiameterPage ------------------------------------------------------------------------

WheelDiameterPage::WheelDiameterPage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), value_(printer().settings().wheeldiameter()) {
  setObjectName(QStringLiteral("wheelDiameterPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* column = pageColumn(this);
  column->addWidget(heading(l10n.settings_advanced_wheelDiameter_title()));

  // Wraps, so that the button goes under the comparison where the page is narrow.
  auto* comparisonBox = new QWidget(this);
  auto* comparisonRow = new FlowLayout(comparisonBox, 16, 4);
  comparisonRow->setContentsMargins(0, 0, 0, 0);
  comparison_ = new SettingValueComparison(QString(), QString(), comparisonBox);
  comparisonRow->addWidget(comparison_);
  adjust_ = new QPushButton(escapeMnemonics(l10n.settings_advanced_wheelDiameter_setBasedOnPrint()), comparisonBox);
  adjust_->setObjectName(QStringLiteral("adjustWheelDiameterButton"));
  adjust_->setFlat(true);
  connect(adjust_, &QPushButton::clicked, this, &WheelDiameterPage::openAdjuster);
  comparisonRow->addWidget(adjust_);
  column->addWidget(comparisonBox);

  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("wheelDiameterRow"));
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto imageButton = [this](const char* name, const char* image) {
    auto* button = new IconButton(themedImageIcon(QString::fromLatin1(image)), QString::fromLatin1(name), QString(),
                                  row_, kButtonSize - 8);
    button->setFixedSize(kButtonSize, kButtonSize);
    return button;
  };
  overlapping_ = imageButton("overlappingButton", ":/assets/images/icons/overlapping.png");
  spaced_ = imageButton("spacedButton", ":/assets/images/icons/spaced.png");
  // The slider works in the numbers of wheelDiameterShown(), from -500 to 500, and each of its
  // 1000 divisions stands for 10 raw units.
  slider_ = new DividedSlider(-500, 500, 1000, row_);
  slider_->setObjectName(QStringLiteral("wheelDiameterSlider"));
  row->addWidget(overlapping_);
  row->addWidget(slider_, 1);
  row->addWidget(spaced_);
  // The row's width is known only once it is laid out, so eventFilter() watches its resize and
  // show events to decide whether the slider fits.
  row_->installEventFilter(this);
  column->addWidget(row_);
  // Adding 10 to the raw diameter lowers the shown number by 1, so this button moves the slider
  // towards its start and the other one towards its end.
  connect(overlapping_, &QToolButton::clicked, this, [this] { editRaw(value_.edited() + 10, true); });
  connect(spaced_, &QToolButton::clicked, this, [this] { editRaw(value_.edited() - 10, true); });
  // The inverse of wheelDiameterShown(): position 12 gives 148060 - 120 = 147940, which is shown
  // as 12 again.
  auto rawAt = [](double position) {
    return roundedValue(static_cast<double>(kWheelDiameterReference) - 10.0 * position);
  };
  // Moves during a drag update the page without storing; the raw diameter reaches the editor when
  // the drag is committed.
  connect(slider_, &DividedSlider::moved, this, [this, rawAt](double position) { editRaw(rawAt(position), false); });
  connect(slider_, &DividedSlider::committed, this, [this, rawAt](double position) { editRaw(rawAt(position), true); });

  rawToggle_ = new QToolButton(this);
  rawToggle_->setObjectName(QStringLiteral("rawSectionToggle"));
  rawToggle_->setText(escapeMnemonics(l10n.settings_advanced_wheelDiameter_advanced_title()));
  rawToggle_->setCheckable(true);
  rawToggle_->setAutoRaise(true);
  rawToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setExpanderArrow(rawToggle_, false);
  column->addWidget(rawToggle_);
  rawSection_ = new QWidget(this);
  rawSection_->setObjectName(QStringLiteral("wheelDiameterRawSection"));
  auto* rawLayout = new QVBoxLayout(rawSection_);
  setStartEndMargins(rawLayout, {16, 0, 0, 0});
  NumberFieldOptions options;
  options.label = l10n.settings_advanced_wheelDiameter_advanced_wheelDiameter();
  options.initialValue = QString::number(value_.edited());
  // Typed text is stored as soon as it reads as an integer. The last argument marks the field as
  // the source, which keeps editRaw() from writing into it.
  options.onChanged = [this](const QString& text) {
    if (const auto raw = saturatedInteger(text)) editRaw(*raw, true, true);
  };
  // Submitting stores the edited value even if the text was not changed, so the user can confirm
  // the present diameter as it stands.
  options.onSubmitted = [this](const QString&) { editor().setWheelDiameter(value_.edited()); };
  raw_ = new NumberField(options, rawSection_);
  raw_->setObjectName(QStringLiteral("rawWheelDiameterField"));
  raw_->lineEdit()->setPlaceholderText(options.label);
  raw_->setMaximumWidth(kMenuWidth);
  rawLayout->addWidget(raw_);
  // Starts closed, in step with the unchecked toggle. The toggled signal reports changes only, so
  // this first state has to be set by hand.
  rawSection_->hide();
  column->addWidget(rawSection_);
  connect(rawToggle_, &QToolButton::toggled, this, [this](bool open) {
    rawSection_->setVisible(open);
    setExpanderArrow(rawToggle_, open);
  });
  column->addStretch(1);
  watchStores();
}

void WheelDiameterPage::refresh() {
  // The raw field is replaced only when follow() reports a renewed value; otherwise a refresh
  // during typing would overwrite the input.
  if (value_.follow(printer().settings().wheeldiameter())) raw_->setText(QString::number(value_.edited()));
  comparison_->setValues(QString::number(wheelDiameterShown(value_.seen())),
                         QString::number(wheelDiameterShown(value_.edited())));
  const qint64 shown = wheelDiameterShown(value_.edited());
  if (!slider_->slider()->isSliderDown()) slider_->setValue(static_cast<double>(shown));
  // The label takes the real number even where it lies beyond the slider's scale: raw 140000 is
  // labelled 806 although the slider ends at 500.
  slider_->setValueLabel(QString::number(shown));
}

// Buttons, slider, raw field and adjust dialog all change the diameter through here, which keeps
// their displays in agreement. The edited value is set first, because refresh() draws the
// comparison and the slider from it.
void WheelDiameterPage::editRaw(qint64 raw, bool store, bool fromField) {
  value_.edit(raw);
  if (!fromField) raw_->setText(QString::number(raw));
  if (store) editor().setWheelDiameter(raw);
  refresh();
}

void WheelDiameterPage::openAdjuster() {
  // The dialog may deliver its result after the page has been destroyed. The QPointer is then null
  // and the result is dropped; otherwise it is stored at once, like a button press.
  auto* dialog = new AdjustWheelDiameterDialog(value_.edited(), [page = QPointer<WheelDiameterPage>(this)](qint64 raw) {
    if (page) page->editRaw(raw, true);
  });
  openDialogFrom(this, dialog);
}

// The event is only observed and still passed to the base class, so the row handles its own resize
// and show as usual.
bool WheelDiameterPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == row_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) fitSlider();
  return PrinterSettingsPage::eventFilter(watched, event);
}

// Measures the row less its two buttons and not the slider itself, whose width says nothing useful
// while it is hidden. This way the slider can come back when the page grows.
void WheelDiameterPage::fitSlider() {
  // The slider is left out where it would be narrower than it can be used.
  slider_->setVisible(row_->width() - 2 * kButtonSize >= kMinimumSliderWidth);
}

// ---- DisconnectBehaviourPage ------------------------------------------------------------------

DisconnectBehaviourPage::DisconnectBehaviourPage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), value_(printer().settings().disconnectbehaviour()) {
  setObjectName(QStringLiteral("disconnectBehaviourPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* column = pageColumn(this);
  column->addWidget(heading(l10n.settings_advanced_disconnectBehaviour_title()));
  // The enum values travel through the menu as int, so the choices and the current value are of
  // one QVariant type and can be matched.
  menu_ = new DropdownField(
      {{QVariant(int(k5::settings::FINISH_SWATH)), l10n.settings_advanced_disconnectBehaviour_type_finishSwath()},
       {QVariant(int(k5::settings::CONTINUE)), l10n.settings_advanced_disconnectBehaviour_type_continue()}},
      QVariant(int(value_.edited())),
      [this](const QVariant& chosen) {
        const auto behaviour = static_cast<k5::settings::DisconnectBehavior>(chosen.toInt());
        // Numbers outside the enum are dropped, and choosing the current behaviour again makes no
        // edit. Nothing else on the page depends on the choice, so no refresh() follows here,
        // unlike in chooseMode().
        if (!k5::settings::DisconnectBehavior_IsValid(chosen.toInt()) || behaviour == value_.edited()) return;
        value_.edit(behaviour);
        editor().setDisconnectBehaviour(behaviour);
      },
      QString(), this);
  menu_->setObjectName(QStringLiteral("disconnectBehaviourMenu"));
  menu_->setFixedHeight(kDisconnectMenuHeight);
  menu_->setMaximumWidth(kMenuWidth);
  menu_->setMinimumWidth(kNarrowestMenu);
  column->addWidget(menu_);
  column->addStretch(1);
  watchStores();
}

// The report is taken in before the menu is set, and the menu shows the edited side, which is what
// the user's choice changed.
void DisconnectBehaviourPage::refresh() {
  value_.follow(printer().settings().disconnectbehaviour());
  menu_->setValue(QVariant(int(value_.edited())));
}

}  // namespace kv
