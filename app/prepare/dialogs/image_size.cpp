/*
 * Edits an image's printed width and height, which PrepareState holds in whole millimetres, and
 * shows the resolution that results from them. The fields, the lock, the resolution line and the
 * warning each read the state in a refresh() of their own and run it again on the state's changed
 * signal, so they never call each other to stay in step. A field writes its own axis on commit(),
 * when the focus leaves it or the dialog closes; under the aspect lock it writes the other axis
 * with each readable keystroke.
 */
#include "prepare/dialogs/image_size.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "prepare/store/prepare_state.h"
#include "prepare/info/print_file_info.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// Whole millimetres that a double holds exactly enough and that fit the store.
constexpr double kLargestSize = 9.0e15;

const AppLocalizations& textsFor(const QWidget* widget) {
  // Without a widget the texts are looked up from the application object.
  return AppLocalizations::of(widget ? static_cast<const QObject*>(widget) : qApp);
}

// The effective resolution, with the separators of the language the texts are in.
QString twoDecimals(const AppSettings& settings, double value) {
  return formatDecimal(settings.localeText(), value, 2);
}

}  // namespace

// Fills in the state and the settings where they are null; the navigator is passed on as given,
// null included.
ImageSizeStores ImageSizeStores::resolved() const {
  ImageSizeStores s = *this;
  s.state = &storeOrLocated(s.state);
  s.settings = &storeOrLocated(s.settings);
  return s;
}

std::optional<double> effectiveResolution(const PrepareState& state) {
  const auto dpi = state.imageDpi();
  const auto naturalWidth = state.naturalWidth();
  const auto naturalHeight = state.naturalHeight();
  if (!dpi || !naturalWidth || !naturalHeight || *naturalWidth <= 0 || *naturalHeight <= 0) return std::nullopt;
  const qint64 usedWidth = state.customWidth().value_or(*naturalWidth);
  const qint64 usedHeight = state.customHeight().value_or(*naturalHeight);
  // A used size of 0 would divide by zero.
  if (usedWidth <= 0 || usedHeight <= 0) return std::nullopt;
  // The image's pixels are spread over the used size: 300 dpi at a natural width of 100 mm,
  // printed 200 mm wide, gives 300 / 200 * 100 = 150.
  const double x =
      static_cast<double>(dpi->first) / static_cast<double>(usedWidth) * static_cast<double>(*naturalWidth);
  const double y =
      static_cast<double>(dpi->second) / static_cast<double>(usedHeight) * static_cast<double>(*naturalHeight);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // The better axis counts. An image stretched in one direction only keeps its full resolution
  // here, so the warning below appears only when both axes are low.
  return std::max(x, y);
}

QString sizeFieldText(std::optional<qint64> millimetres, Unit unit) {
  if (!millimetres) return {};
  if (unit == Unit::mm) return QString::number(*millimetres);
  const double value = millimetresToEntry(unit, static_cast<double>(*millimetres));
  // The 'f' format keeps large and small values free of an exponent, and the shortest form avoids
  // digits that are only rounding noise. A whole value such as 10 gets its ".0" below.
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

std::optional<qint64> readSizeField(const QString& text, Unit unit) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  // Fractions of a millimetre are cut off, not rounded: 12.7 becomes 12. The range is checked
  // before the cast, since converting a double outside the integer's range is undefined.
  const double millimetres = std::trunc(entryToMillimetres(unit, value));
  if (!std::isfinite(millimetres) || std::fabs(millimetres) > kLargestSize) return std::nullopt;
  return static_cast<qint64>(millimetres);
}

ImageSizeField::ImageSizeField(SizeAxis axis, ImageSizeStores stores, QWidget* parent)
    : QWidget(parent), axis_(axis), stores_(stores.resolved()) {
  setObjectName(axis == SizeAxis::width ? QStringLiteral("imageWidthField") : QStringLiteral("imageHeightField"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(stores_.state, &PrepareState::changed, this, &ImageSizeField::refresh);
  connect(stores_.settings, &AppSettings::changed, this, &ImageSizeField::refresh);
  // shown_ is still empty here, so this first refresh also builds the number field.
  refresh();
}

// Gathers what the field's display depends on; refresh() compares it with the last set shown. The
// lock is part of it, so switching the lock also writes the stored value into the field again.
ImageSizeField::Inputs ImageSizeField::inputs() const {
  const PrepareState& s = *stores_.state;
  const bool width = axis_ == SizeAxis::width;
  return Inputs{stores_.settings->effectiveUnit(), width ? s.naturalWidth() : s.naturalHeight(),
                width ? s.customWidth() : s.customHeight(), s.lockAspect()};
}

void ImageSizeField::build() {
  const Unit unit = stores_.settings->effectiveUnit();
  NumberFieldOptions options;
  // Millimetres are stored whole, so decimals are accepted only in the other units.
  options.allowDecimal = unit != Unit::mm;
  options.allowNegative = false;
  options.onChanged = [this](const QString& text) { typed(text); };
  options.onFocusLost = [this](const std::optional<QString>&) { commit(); };
  // No text is objected to while typing; commit() replaces an unreadable one by the natural size.
  options.validator = [](const QString&) { return std::optional<QString>(); };
  if (field_ != nullptr) {
    // The old field may be the one reporting this change.
    field_->hide();
    field_->deleteLater();
  }
  field_ = new NumberField(std::move(options), this);
  field_->setObjectName(QStringLiteral("numberField"));
  field_->setFixedSize(115, 63);
  layout()->addWidget(field_);
}

void ImageSizeField::refresh() {
  const Inputs now = inputs();
  // This early return protects the text being typed. Under the lock, typing a width stores a
  // height and the state reports a change, but the width field's own inputs are the same, so its
  // text and cursor stay. The height field sees a new custom value and takes it over.
  if (shown_ && *shown_ == now) return;
  // A field is rebuilt for a new unit (decimals or not); otherwise its text is replaced.
  if (field_ == nullptr || !shown_ || shown_->unit != now.unit) build();
  shown_ = now;
  // Text typed but not yet committed is given up here in favour of the stored value.
  edited_ = false;
  const AppLocalizations& texts = textsFor(this);
  const QString sign = unitSign(now.unit);
  field_->labelWidget()->setText(axis_ == SizeAxis::width ? texts.prepare_width(sign) : texts.prepare_height(sign));
  field_->labelWidget()->setVisible(true);
  field_->setText(sizeFieldText(now.custom ? now.custom : now.natural, now.unit));
  // A custom size equal to the natural one, as after a revert, is not highlighted.
  highlighted_ = now.custom && now.custom != now.natural;
  setStyleProperty(field_->lineEdit(), "highlighted", highlighted_);
}

void ImageSizeField::typed(const QString& text) {
  // The field's own axis is not stored yet: a half-typed number such as the "1" of "120" would
  // otherwise become the size.
  edited_ = true;
  PrepareState& s = *stores_.state;
  if (!s.lockAspect()) return;
  const std::optional<qint64> size = readSizeField(text, stores_.settings->effectiveUnit());
  const bool width = axis_ == SizeAxis::width;
  const std::optional<qint64> own = width ? s.naturalWidth() : s.naturalHeight();
  const std::optional<qint64> other = width ? s.naturalHeight() : s.naturalWidth();
  // Nothing to scale by without a natural size, or with one of 0.
  if (!size || !own || !other || *own <= 0) return;
  // With a natural size of 200 x 100, a typed width of 50 gives a height of 50 / 200 * 100 = 25.
  // Scaling from the natural size rather than the last custom one keeps rounding errors from
  // adding up over keystrokes.
  const double scaled =
      std::round(static_cast<double>(*size) / static_cast<double>(*own) * static_cast<double>(*other));
  if (!std::isfinite(scaled) || std::fabs(scaled) > kLargestSize) return;
  if (width) {
    s.setCustomHeight(static_cast<qint64>(scaled));
  } else {
    s.setCustomWidth(static_cast<qint64>(scaled));
  }
}

void ImageSizeField::commit() {
  if (!edited_ || field_ == nullptr) return;
  // Cleared before the state is written, so that a later commit of the same text, as when the
  // dialog closes after the focus has left, does nothing.
  edited_ = false;
  PrepareState& s = *stores_.state;
  const bool width = axis_ == SizeAxis::width;
  const std::optional<qint64> size = readSizeField(field_->text(), stores_.settings->effectiveUnit());
  // Empty or unreadable text goes back to the natural size; where that is unknown too, the custom
  // size is cleared.
  const std::optional<qint64> value = size ? size : (width ? s.naturalWidth() : s.naturalHeight());
  if (width) {
    s.setCustomWidth(value);
  } else {
    s.setCustomHeight(value);
  }
  // A commit that changed nothing still shows the stored value again.
  shown_.reset();
  // With shown_ empty, refresh() does not return early and also builds a new NumberField. A
  // pointer to the old field must not be kept across a commit.
  refresh();
}

namespace {
constexpr int kLockBoxSide = 65;
constexpr int kLockButtonSide = 40;
}  // namespace

ImageSizeInputs::ImageSizeInputs(ImageSizeStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("imageSizeInputs"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The stores are already resolved, so both fields and the lock work on the same state.
  width_ = new ImageWidthField(stores_, this);
  row->addWidget(width_);
  auto* lockBox = new QWidget(this);
  lockBox->setObjectName(QStringLiteral("lockBox"));
  // As wide as the word above the lock where it is longer than the box.
  lockBox->setFixedHeight(kLockBoxSide);
  lockBox->setMinimumWidth(kLockBoxSide);
  auto* lockLayout = new QVBoxLayout(lockBox);
  lockLayout->setContentsMargins(0, 0, 0, 0);
  lockLayout->setSpacing(0);
  QLabel* label =
      makeTextLabel(TextRole::labelSmall, textsFor(parent).prepare_link(), lockBox, QStringLiteral("lockLabel"));
  label->setAlignment(Qt::AlignCenter);
  // The box is 65 high and the toggle 40: the label scales to the rest, so that the toggle and its
  // focus ring stay whole where the script's lines are taller (ja, ko).
  const int labelRoom = kLockBoxSide - kLockButtonSide;
  const int lineHeight = label->sizeHint().height();  // with the script's own font
  // pixelSize() is -1 for a font set in points; such a label is left as it is.
  const int pixelSize = label->font().pixelSize();
  if (lineHeight > labelRoom && pixelSize > 0) {
    setTextPixelSize(label, std::max(1, pixelSize * labelRoom / lineHeight));
    label->setProperty(kSmallTextReasonProperty,
                       QStringLiteral("the aspect lock's box is 65 x 65, its label scaled to fit"));
  }
  lockLayout->addWidget(label);
  lock_ = new IconButton(glyph::link, QStringLiteral("lockButton"), QString(), lockBox);
  lock_->setCheckable(true);
  lock_->setFixedSize(kLockButtonSide, kLockButtonSide);
  lock_->setCursor(Qt::PointingHandCursor);
  lockLayout->addWidget(lock_, 0, Qt::AlignHCenter);
  row->addWidget(lockBox);
  row->addSpacing(8);
  height_ = new ImageHeightField(stores_, this);
  row->addWidget(height_);
  row->addStretch(1);
  // The toggle shows the store's value; a press asks for the opposite of what is shown.
  connect(lock_, &QToolButton::clicked, this, [this] {
    // A checkable button has already flipped its own mark when clicked() arrives, so the old value
    // is taken from the state. The refresh afterwards brings mark and glyph back to what the state
    // really holds.
    const bool shown = stores_.state->lockAspect();
    stores_.state->setLockAspect(!shown);
    refresh();
  });
  connect(stores_.state, &PrepareState::changed, this, &ImageSizeInputs::refresh);
  refresh();
}

void ImageSizeInputs::refresh() {
  const bool on = stores_.state->lockAspect();
  lock_->setChecked(on);
  lock_->setGlyph(on ? glyph::link : glyph::linkOff);
}

void ImageSizeInputs::commit() {
  // A field without an edit skips its commit. Storing the width leaves an edit waiting in the
  // height field alone, as that field's refresh looks only at its own axis.
  width_->commit();
  height_->commit();
}

EffectiveResolutionLine::EffectiveResolutionLine(ImageSizeStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("effectiveResolutionLine"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(makeGlyphLabel(glyph::image, 20, this));
  text_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("resolutionText"));
  // Beside the icon whatever the text's own direction.
  row->addWidget(text_);
  row->addStretch(1);
  connect(stores_.state, &PrepareState::changed, this, &EffectiveResolutionLine::refresh);
  refresh();
}

// isHidden() and not isVisible(): a child of a window not yet shown is invisible but not hidden,
// and its text can still be read.
QString EffectiveResolutionLine::text() const { return isHidden() ? QString() : text_->text(); }

void EffectiveResolutionLine::refresh() {
  const std::optional<double> ppi = effectiveResolution(*stores_.state);
  // Without a known resolution the whole line goes, icon included.
  setVisible(ppi.has_value());
  text_->setText(ppi ? textsFor(this).prepare_DPI(twoDecimals(*stores_.settings, *ppi)) : QString());
}

LowResolutionWarning::LowResolutionWarning(ImageSizeStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("lowResolutionWarning"));
  const AppLocalizations& texts = textsFor(parent);
  const ReadableColors& readable = AppTheme::current().readable();
  auto* row = new QHBoxLayout(this);
  // The wider inset before the text, at the start side.
  setStartEndMargins(row, {12, 6, 6, 6});
  row->setSpacing(4);
  text_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("warningText"));
  setRole(text_, roles::textOnDanger);
  row->addWidget(text_);
  info_ = new InfoButton(texts.prepare_lowDPIWarn_dia_title(), texts.prepare_lowDPIWarn_dia_content(), this);
  info_->setNavigator(stores_.navigator);
  // The info sign in the warning's own text colour (the icon is a picture: a style sheet colour misses it).
  info_->setCloseText(texts.general_close());
  info_->setIconColor(readable.onError);
  row->addWidget(info_);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  connect(stores_.state, &PrepareState::changed, this, &LowResolutionWarning::refresh);
  refresh();
}

// Asks the label, not the whole widget: in a narrow window the warning shows only its info sign,
// and this returns an empty text.
QString LowResolutionWarning::text() const { return text_->isHidden() ? QString() : text_->text(); }

void LowResolutionWarning::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The top-level window may differ from one showing to the next when the widget is moved to
  // another parent. The filter moves along, so that just the current window's resizes are
  // followed, and it is not installed again while the window stays the same.
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ && watchedWindow_ != this) watchedWindow_->installEventFilter(this);
  }
  refresh();
}

bool LowResolutionWarning::eventFilter(QObject* watched, QEvent* event) {
  // A resize can cross the width at which the text fits. The event is only observed and goes on to
  // the window.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refresh();
  return QWidget::eventFilter(watched, event);
}

void LowResolutionWarning::refresh() {
  const std::optional<double> ppi = effectiveResolution(*stores_.state);
  // Exactly 100 is not low, and an unknown resolution gives no warning.
  const bool low = ppi && *ppi < 100.0;
  const QWidget* top = window();
  // A warning without a window above it has no width to go by and counts as wide.
  const bool wide = top == nullptr || top == this || top->width() >= kWideScreen;
  text_->setText(low ? textsFor(this).prepare_lowDPIWarn(twoDecimals(*stores_.settings, *ppi)) : QString());
  text_->setVisible(low && wide);
  // Never a window of its own: without a parent it only shows when told.
  if (parentWidget() != nullptr || isVisible()) setVisible(low);
  // The text coming or going changes the size the widget needs.
  adjustSize();
}

void LowResolutionWarning::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  constexpr double radius = 8;
  // Square except the lower corner away from the panel's edges.
  QPainterPath path;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  path.addRoundedRect(r, radius, radius);
  QPainterPath square;
  square.addRect(QRectF(r.left(), r.top(), r.width(), r.height() - radius));
  // Neither rectangle reaches the 8 x 8 corner at the bottom where a line of text ends: on the
  // right in left-to-right layouts, on the left in right-to-left ones. That corner keeps its
  // rounding.
  square.addRect(rtl ? QRectF(r.left() + radius, r.top(), r.width() - radius, r.height())
                     : QRectF(r.left(), r.top(), r.width() - radius, r.height()));
  p.fillPath(path.united(square), AppTheme::current().colors().error);
}

ImageSizeDialog::ImageSizeDialog(ImageSizeStores stores, QWidget* parent)
    : QDialog(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("imageSizeDialog"));
  setModal(true);
  const AppLocalizations& texts = textsFor(parent);
  setWindowTitle(texts.prepare_image_size());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  auto* titleRow = new QHBoxLayout;
  titleRow->addSpacing(44);
  titleRow->addWidget(makeDialogTitle(texts.prepare_image_size(), this, QStringLiteral("title")));
  titleRow->addSpacing(10);
  revert_ = new IconButton(glyph::settingsBackupRestore, QStringLiteral("revertButton"),
                           QStringLiteral("Revert to original image size"), this);
  revert_->setFixedSize(40, 40);
  titleRow->addWidget(revert_);
  titleRow->addStretch(1);
  layout->addLayout(titleRow);
  inputs_ = new ImageSizeInputs(stores_, this);
  layout->addWidget(inputs_);
  layout->addSpacing(22);
  line_ = new EffectiveResolutionLine(stores_, this);
  layout->addWidget(line_);
  auto* box = new QDialogButtonBox(this);
  // Escaped so that an "&" in a translation shows as itself and does not become a shortcut.
  QPushButton* close = box->addButton(escapeMnemonics(texts.general_close()), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  // As an auto-default button, Close could be pressed by Enter typed in a size field.
  close->setAutoDefault(false);
  connectCloseAction(close);
  layout->addWidget(box);
  // A field left by the focus commits what it holds: the focus opens on Close, never on the reset.
  setDialogSafeFocus(this, close);
  connect(revert_, &QToolButton::clicked, this, [this] {
    PrepareState& s = *stores_.state;
    // Sets the custom size to the natural one on both axes directly, past the lock's scaling, so
    // the result is exact and the fields lose their highlight.
    s.setCustomWidth(s.naturalWidth());
    s.setCustomHeight(s.naturalHeight());
  });
}

void ImageSizeDialog::done(int result) {
  // Under the lock the other axis already follows the typed value; dropping it would distort.
  inputs_->commit();
  QDialog::done(result);
}

bool openImageSizeDialog(QWidget* context, ImageSizeStores stores) {
  // Resolved before the dialog is made, so that the dialog and the call that opens it use the same
  // stores and navigator.
  const ImageSizeStores s = stores.resolved();
  return openDialogFrom(context, new ImageSizeDialog(s, context), s.navigator);
}

}  // namespace kv
