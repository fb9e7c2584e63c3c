/*
 * Shows the printer's soft vertical limits on two buttons and warns in a banner while no upper
 * limit is known. Each widget ties the printer model's changed signal, through connectCoalesced,
 * to its own refresh, which reads the drive parameters afresh, and calls refresh once in its
 * constructor for the first state. The lower-limit press sends a command and leaves the glyph
 * alone; the colour follows when the model next changes.
 */
#include "printing/machine/vertical_limits.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/label.h"
#include "foundation/theme.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

UpperLimitButton::UpperLimitButton(PrinterStores stores, QWidget* parent)
    : UpperVerticalLimitToggle(stores.resolved().printer, parent) {
  setObjectName(QStringLiteral("upperLimitButton"));
  printer_ = stores.resolved().printer;
  // The vertical position is followed along with the model, because refresh hands it to setLimits;
  // both signals end in the same refresh.
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] {
    refresh();
  })->follow(&printer_->verticalPositionValue(), &ObservableInt64::changed);
  refresh();
}

void UpperLimitButton::refresh() {
  // With no printer the button keeps its last state.
  if (!printer_) return;
  const auto& params = printer_->driveParams();
  // The soft and the effective limit go in separately: with only a hard limit the first is empty
  // and the second is not, which is how the two cases are told apart.
  setLimits(protocol::softUpperVerticalLimit(params), protocol::effectiveUpperVerticalLimit(params),
            printer_->verticalPosition());
}

LowerLimitButton::LowerLimitButton(PrinterStores stores, QWidget* parent)
    : GlyphButton(glyph::verticalAlignBottom, 0, false, kIconSize + 8, parent) {
  setObjectName(QStringLiteral("lowerLimitButton"));
  printer_ = stores.resolved().printer;
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(this, &QToolButton::clicked, this, &LowerLimitButton::press);
  refresh();
}

// Without a printer this is false, the same answer as for a printer with no soft limit, so the
// glyph takes the disabled colour.
bool LowerLimitButton::softLimitSet() const {
  return printer_ && protocol::softLowerVerticalLimit(printer_->driveParams()).has_value();
}

void LowerLimitButton::refresh() {
  const ReadableColors& readable = AppTheme::current().readable();
  setGlyphColor(softLimitSet() ? readable.accent : readable.disabled);
}

void LowerLimitButton::press() {
  if (!printer_) return;
  // The reported state picks the command. With no soft limit and the head at 250000, the message
  // carries 250000; once the printer reports that limit, the next press sends the message without
  // a value, which clears it.
  k5::control::SetVerticalMin command =
      softLimitSet() ? protocol::makeSetVerticalMin()
                     : protocol::makeSetVerticalMin(protocol::makeNullableInt(printer_->verticalPosition()));
  printer_->sendCommand(protocol::makeDeviceMessage({.controlVmin = command}));
}

VerticalLimitsPanel::VerticalLimitsPanel(PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("verticalLimitsPanel"));
  printer_ = stores.resolved().printer;
  const AppTheme& theme = AppTheme::current();
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  banner_ = new QFrame(this);
  banner_->setObjectName(QStringLiteral("verticalLimitsBanner"));
  setRole(banner_, roles::dangerTopBanner);
  auto* shadow = new QGraphicsDropShadowEffect(banner_);
  QColor shadowColor = Qt::black;
  shadowColor.setAlphaF(0.25);
  shadow->setColor(shadowColor);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  banner_->setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(banner_);
  setStartEndMargins(row, {16, 8, 8, 8});
  text_ = makeLabel(LabelRole::body, texts.control_yWarning_title(), banner_, QStringLiteral("verticalLimitsText"));
  setTextRole(text_, TextRole::bodyLarge, QFont::Normal);
  setTextPointSize(text_, 18);
  row->addWidget(text_, 1);
  info_ = new InfoButton(texts.control_yWarning_info_title(), texts.control_yWarning_info(), banner_);
  info_->setCloseText(texts.general_ok());  // a localized confirmation closes it
  info_->setIconColor(theme.colors().onError);
  row->addWidget(info_, 0, Qt::AlignVCenter);
  layout->addWidget(banner_);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

// Reads the banner's own hidden flag, so the answer holds even while the panel itself is not on
// screen.
bool VerticalLimitsPanel::bannerShown() const { return !banner_->isHidden(); }

void VerticalLimitsPanel::refresh() {
  // A missing printer counts as an unknown limit, so the banner shows then too.
  const bool known = printer_ && protocol::effectiveUpperVerticalLimit(printer_->driveParams()).has_value();
  banner_->setHidden(known);
}

}  // namespace kv
