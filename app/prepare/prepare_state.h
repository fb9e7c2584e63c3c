#pragma once
// The image preparation store.
#include "foundation/log.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kv {

class PrepareState : public QObject {
  Q_OBJECT
 public:
  explicit PrepareState(QObject* parent = nullptr);

  bool isBusy() const { return busy_; }
  bool sizeLocked() const { return sizeLock_; }
  // The loaded image's file name (last path component, extension included); none before any load.
  const std::optional<QString>& fileName() const { return fileName_; }
  bool isLoading() const { return loading_; }

  // The file name is taken from `path`; notifies when it changes.
  void setLoadedImagePath(const QString& path);
  void setLoading(bool loading);

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  Logger logger_{QStringLiteral("PrepareState")};
  bool busy_ = false;
  bool sizeLock_ = true;
  std::optional<QString> fileName_;
  bool loading_ = false;
};

}  // namespace kv
