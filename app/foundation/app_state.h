#pragma once
// The main page's flow store.
#include "foundation/log.h"

#include <QObject>

namespace kv {

class AppState : public QObject {
  Q_OBJECT
 public:
  explicit AppState(QObject* parent = nullptr);

  // -1 until the page view first settles.
  int currentIndex() const { return currentIndex_; }

  bool printProgressShown() const { return printProgressShown_; }
  bool checkDialogOpen() const { return checkDialogOpen_; }
  bool printStartOpen() const { return printStartOpen_; }
  // Each stores and notifies only when it changed.
  void setPrintProgressShown(bool shown);
  void setCheckDialogOpen(bool open);
  void setPrintStartOpen(bool open);

  // The same flags under the names the printing screens use.
  bool printProgressVisible() const { return printProgressShown_; }
  void setPrintProgressVisible(bool visible) { setPrintProgressShown(visible); }
  bool hintDialogOpen() const { return checkDialogOpen_; }
  void setHintDialogOpen(bool open) { setCheckDialogOpen(open); }
  bool printStartDialogOpen() const { return printStartOpen_; }
  void setPrintStartDialogOpen(bool open) { setPrintStartOpen(open); }

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  Logger logger_{QStringLiteral("AppState")};
  int currentIndex_ = -1;
  bool printProgressShown_ = false;
  bool checkDialogOpen_ = false;
  bool printStartOpen_ = false;
};

}  // namespace kv
