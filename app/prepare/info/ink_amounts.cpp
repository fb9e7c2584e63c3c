/*
 * Turns per-channel ink amounts into text and widgets. Droplet totals become picolitres in an
 * InkMap, inkAmount looks a channel up in it, and formatMillilitres makes the text for both views.
 * InkAmountRow scales its bar against the whole map, while the fifth channel goes to InkNeedTable
 * instead. The widgets work everything out once in their constructors, so a changed amount needs a
 * new widget.
 */
#include "prepare/info/ink_amounts.h"

#include "controls/channel_names.h"
#include "foundation/units.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// A bar 15 high with a black frame, filled to the fraction in the ink's colour.
class InkBar : public QWidget {
 public:
  // Takes the fraction as already within 0 to 1; InkAmountRow clamps it before it builds the bar.
  InkBar(double fraction, QColor color, QWidget* parent) : QWidget(parent), fraction_(fraction), color_(color) {
    setFixedHeight(15);
    setMinimumWidth(60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide frame, which is centred on its path, inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF9E9E9E));
    painter.drawRoundedRect(box, 4, 4);
    if (fraction_ > 0) {
      QRectF filled = box;
      filled.setWidth(box.width() * fraction_);
      // An amount fills from the start side, the right one right to left.
      if (layoutDirection() == Qt::RightToLeft) filled.moveRight(box.right());
      painter.setBrush(color_);
      painter.drawRoundedRect(filled, 4, 4);
    }
    // The frame is drawn last so that the fill cannot cover its inner half.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRoundedRect(box, 4, 4);
  }

 private:
  double fraction_;
  QColor color_;
};

}  // namespace

// Totals of {1000} give 12400 picolitres for the first channel and 0 for the rest; entries past
// the known channels are ignored.
InkMap inkMapFromDroplets(const std::vector<quint64>& droplets) {
  InkMap map;
  for (std::size_t i = 0; i < kChannels.size(); ++i) {
    // Exact for counts of 2^63 and above too: the unsigned value converts, never a negative one.
    const double count = i < droplets.size() ? static_cast<double>(droplets[i]) : 0.0;
    map.emplace_back(kChannels[i], count * kPicolitresPerDroplet);
  }
  return map;
}

// A channel missing from the map reads as 0, just like one that needs no ink.
double inkAmount(const InkMap& map, Channel channel) {
  for (const auto& [c, amount] : map) {
    if (c == channel) return amount;
  }
  return 0;
}

// One millilitre is 1e9 picolitres, so 2.5e9 is passed on as 2.5.
QString formatMillilitres(double picolitres) { return formatVolume(picolitres / 1e9); }

// The need doubles with the passes: 4e9 picolitres at 8 passes show as 2, 4 and 8 millilitres.
InkNeedTable::InkNeedTable(double v, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inkNeedTable"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  const std::array<std::pair<QString, double>, 3> rows{
      {{QStringLiteral("4 pass"), v / 2}, {QStringLiteral("8 pass"), v}, {QStringLiteral("16 pass"), v * 2}}};
  int row = 0;
  for (const auto& [label, amount] : rows) {
    grid->addWidget(makeLabel(LabelRole::body, label, this), row, 0);
    QLabel* value = makeLabel(LabelRole::value, formatMillilitres(amount), this, QStringLiteral("inkNeedValue"));
    grid->addWidget(value, row, 1);
    ++row;
  }
  // Spare width goes to an empty third column, which keeps the values next to their labels.
  grid->setColumnStretch(2, 1);
}

QStringList InkNeedTable::values() const {
  QStringList out;
  for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("inkNeedValue"))) out << label->text();
  return out;
}

// The fifth channel is white ink; a value outside the enum gives an invalid colour.
QColor InkAmountRow::inkColor(Channel channel) {
  switch (channel) {
    case Channel::cyan:
      return QColor(0xFF00FFFF);
    case Channel::magenta:
      return QColor(0xFFFF00FF);
    case Channel::yellow:
      return QColor(0xFFFFFF00);
    case Channel::key:
      return QColor(0xFF000000);
    case Channel::fifth:
      return QColor(0xFFFFFFFF);
  }
  return {};
}

InkAmountRow::InkAmountRow(const InkMap& map, Channel channel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inkAmountRow"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const double p = inkAmount(map, channel);
  amount_ = formatMillilitres(p);
  if (channel == Channel::fifth) {
    // The text is already set here, so amountText still answers for an empty row, which gets no
    // layout or children.
    if (p == 0) {
      empty_ = true;
      return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(makeLabel(LabelRole::body, labelWithColon(channelName(channel, texts)), this), 0, Qt::AlignTop);
    row->addWidget(new InkNeedTable(p, this), 1);
    return;
  }
  // Amounts that are not finite are skipped so that one of them cannot flatten the other bars. The
  // fifth channel counts too: with cyan at 2e9 and the fifth at 4e9, the cyan bar is half full.
  double largest = 0;
  for (const auto& [c, amount] : map) {
    if (std::isfinite(amount)) largest = std::max(largest, amount);
  }
  // With no ink at all the fraction is undefined: every bar stays empty.
  fraction_ = largest > 0 && std::isfinite(p) ? std::clamp(p / largest, 0.0, 1.0) : 0.0;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(8);
  auto* line = new QHBoxLayout();
  line->addWidget(makeLabel(LabelRole::body, channelName(channel, texts), this));
  line->addStretch();
  QLabel* amount = makeLabel(LabelRole::value, amount_, this, QStringLiteral("inkAmount"));
  line->addWidget(amount);
  column->addLayout(line);
  column->addWidget(new InkBar(fraction_, inkColor(channel), this));
}

QString InkAmountRow::amountText() const { return amount_; }

}  // namespace kv
