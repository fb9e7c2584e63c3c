#pragma once
// The ink a print file needs per channel, in picolitres, and the views that show it: the
// white-ink table for 4, 8 and 16 passes and the per-channel line with its bar.
#include "foundation/prepare_types.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace kv {

// Cyan, magenta, yellow, key, fifth, in that order.
using InkMap = std::vector<std::pair<Channel, double>>;

inline constexpr double kPicolitresPerDroplet = 12.4;

// From the droplet totals of a print file; missing totals (fewer than five) read as 0.
InkMap inkMapFromDroplets(const std::vector<quint64>& droplets);
double inkAmount(const InkMap& map, Channel channel);
// "1.2 ml": picolitres in millilitres with one decimal; "–" when not finite.
QString formatMillilitres(double picolitres);

// The white-ink need for 4, 8 and 16 passes, given the need at 8 passes.
class InkNeedTable : public QWidget {
  Q_OBJECT
 public:
  explicit InkNeedTable(double picolitres, QWidget* parent = nullptr);
  // The three values as shown.
  QStringList values() const;
};

// One channel's ink line. The fifth channel shows its name and the need table, or nothing
// when it needs no ink; the others their name, the amount and a bar relative to the largest
// amount of the map.
class InkAmountRow : public QWidget {
  Q_OBJECT
 public:
  InkAmountRow(const InkMap& map, Channel channel, QWidget* parent = nullptr);
  // 0..1; 0 when every amount is 0.
  double fraction() const { return fraction_; }
  bool isEmptyRow() const { return empty_; }
  QString amountText() const;
  static QColor inkColor(Channel channel);

 private:
  double fraction_ = 0;
  bool empty_ = false;
  QString amount_;
};

}  // namespace kv
