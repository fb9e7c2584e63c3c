/*
 * Shows the printer's figures as text on top of a model view. The constructor builds the widgets
 * once; refresh() then rewrites the texts and the marker's state on printer changes and ends in
 * place(), which positions everything by hand because the parts overlap. A resize runs place()
 * alone.
 */
#include "printing/machine/machine_info_panel.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/label.h"
#include "foundation/theme.h"
#include "foundation/widgets/roles.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/machine/glyph_button.h"
#include "printing/machine/machine_model_view.h"
#include "printing/machine/travel_geometry.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kv {

MachineInfoPanel::MachineInfoPanel(PrinterStores stores, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("machineInfoPanel"));
  printer_ = stores.resolved().printer;
  model_ = createMachineModelView(this);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("machineFigures"));
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  figures_ = makeLabel(LabelRole::body, QString(), top, QStringLiteral("figuresText"));
  row->addWidget(figures_, 1);
  auto* home = new GlyphButton(glyph::home, 0, false, 36, top);
  home->setObjectName(QStringLiteral("driveHomeButton"));
  driveHome_ = home;
  // The pointer is checked at the click, since it turns null if the printer is destroyed before
  // the button.
  connect(home, &QToolButton::clicked, this, [this] {
    if (printer_) printer_->sendCommand(protocol::makeDeviceMessage({.driveHome = protocol::makeDriveHome()}));
  });
  row->addWidget(home, 0, Qt::AlignTop);

  maxHeight_ = makeLabel(LabelRole::value, QString(), this, QStringLiteral("maxImageHeightText"));

  marker_ = new QFrame(this);
  marker_->setObjectName(QStringLiteral("lowerLimitMarker"));
  setRole(marker_, roles::markerLine);
  marker_->setFixedSize(kMarkerWidth, 1);

  // Position and wall distance have signals of their own, so both are followed besides the
  // printer's changed(); refresh() prints them.
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); })
      ->follow(&printer_->verticalPositionValue(), &ObservableInt64::changed)
      ->follow(&printer_->headDistanceValue(), &ObservableInt64::changed);
  refresh();
}

QString MachineInfoPanel::figuresText() const { return figures_->text(); }
QString MachineInfoPanel::maxImageHeightText() const { return maxHeight_->text(); }

void MachineInfoPanel::refresh() {
  if (!printer_) return;
  const auto& params = printer_->driveParams();
  const auto upper = protocol::effectiveUpperVerticalLimit(params);
  const auto lower = protocol::effectiveLowerVerticalLimit(params);
  const k5::PrintHeadMount mount = printer_->printHeadMount();
  const bool longMount = mount == k5::LONG_FRONT || mount == k5::LONG_REAR;
  const std::int64_t m =
      maxImageHeight(upper, lower, printer_->printStartPosition(), printer_->verticalPosition(), longMount);

  // Micrometres to millimetres with one decimal: 1234567 reads 1234.6 mm.
  QString text = QStringLiteral("Height: ") + QString::number(printer_->verticalPosition() / 1000.0, 'f', 1) +
                 QStringLiteral(" mm") + QStringLiteral(", Distance: ") +
                 QString::number(printer_->headDistance() / 1000.0, 'f', 1) + QStringLiteral(" mm");
  if (upper) text += QStringLiteral(", Upper limit: ") + shortestDecimal(*upper / 1000.0) + QStringLiteral(" mm");
  if (lower) text += QStringLiteral(", Lower limit: ") + shortestDecimal(*lower / 1000.0) + QStringLiteral(" mm");
  figures_->setText(text);
  maxHeight_->setText(QStringLiteral("max. image height: ") + shortestDecimal(m / 1000.0) + QStringLiteral(" mm"));

  const bool softLower = protocol::softLowerVerticalLimit(params).has_value();
  // Only a soft lower limit brings the marker up, but its place comes from the effective limits.
  marker_->setVisible(softLower);
  markerAlignment_ = lowerLimitMarkerAlignment(lower, upper);
  place();
}

void MachineInfoPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void MachineInfoPanel::place() {
  const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  model_->setGeometry(inner);
  QWidget* top = figures_->parentWidget();
  // heightForWidth() is -1 for a widget without such a height, so the size hint then decides;
  // otherwise the larger of the two is taken.
  const int topHeight = std::max(top->sizeHint().height(), top->heightForWidth(inner.width()));
  top->setGeometry(inner.left(), inner.top(), inner.width(), topHeight);
  maxHeight_->adjustSize();
  maxHeight_->move(inner.left(), inner.top() + topHeight + 4);
  // The bottom edge of a 300 x 100 box aligned at markerAlignment_ within the panel.
  const double t = (markerAlignment_ + 1) / 2;
  // In a panel 500 high, alignment 1 gives a box top of 400 and the marker at 499, the last row;
  // -1 gives 0 and 99. The max() keeps the box at the top when the panel is lower than the box.
  const int boxTop = static_cast<int>(std::lround(t * std::max(0, height() - kMarkerBoxHeight)));
  marker_->move(0, boxTop + kMarkerBoxHeight - 1);
  // The model view covers the whole inner area, so the figures, the height text and the marker
  // have to stay above it.
  top->raise();
  maxHeight_->raise();
  marker_->raise();
}

}  // namespace kv
