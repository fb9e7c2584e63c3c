#pragma once
// A navigation row of the settings menu: icon, a gap of 16, the label; pressing it opens the
// named route on the nearest navigator.
#include <QAbstractButton>
#include <QIcon>
#include <QString>

class QLabel;

namespace kv {

class CardTile : public QAbstractButton {
  Q_OBJECT
 public:
  CardTile(QString route, const QString& label, const QIcon& icon, QWidget* parent = nullptr);

  const QString& route() const { return route_; }
  QLabel* labelWidget() const { return label_; }
  QLabel* iconWidget() const { return icon_; }
  QSize sizeHint() const override;
  // A long title wraps on a narrow page: the tile grows taller, never wider than its list.
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 signals:
  void routeRequested(const QString& route);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString route_;
  QLabel* icon_;
  QLabel* label_;
};

}  // namespace kv
