#pragma once
// Wraps a control that needs the printer. While no printer is connected (and offline mode is
// off) a tap on it shows the not-connected hint; with `grey` the control is also greyed and takes
// no input. Otherwise it works unchanged, and its tooltip text shows on a long press.
#include "controls/printer_stores.h"

#include <QPointer>
#include <QWidget>

namespace kv {

class PrinterConnectionGate : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`. An empty tooltip shows none.
  PrinterConnectionGate(QString tooltip, bool grey, QWidget* child, PrinterStores stores = {},
                        QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  bool grey() const { return grey_; }
  // True while the hint applies: no printer connected and offline mode off.
  bool blocked() const;

 signals:
  void hintShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void watch(QObject* object);
  void showHint();

  QPointer<PrinterModel> printer_;
  QPointer<AppSettings> settings_;
  QPointer<QWidget> child_;
  QWidget* catcher_ = nullptr;
  bool grey_;
};

}  // namespace kv
