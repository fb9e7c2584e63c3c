#pragma once
// The reply ports of the engine bridge. The engine posts from its own threads through post();
// each message is copied there and handed to its port's handler on the thread that owns the
// registry (the user-interface thread) by a queued invocation.
#include "prepare/bridge/native_value.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

namespace kv {

class NativePorts : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const NativeValue& message)>;

  // The registry of the process; made on first use, on the user-interface thread, and kept.
  static NativePorts& instance();

  // Opens a port; `description` names the call it belongs to.
  qint64 open(const QString& description, Handler handler);
  void close(qint64 port);
  bool isOpen(qint64 port) const;
  QString description(qint64 port) const;
  int openCount() const;

  // The post function the engine calls; true when the port was open.
  static bool post(std::int64_t port, const KvValue* message);

 private:
  explicit NativePorts(QObject* parent = nullptr) : QObject(parent) {}
  void deliver(qint64 port, const NativeValue& message);

  struct Port {
    QString description;
    Handler handler;
  };
  QHash<qint64, Port> ports_;  // user-interface thread only
  mutable std::mutex openMutex_;
  QSet<qint64> open_;  // also read by the engine's threads
  qint64 next_ = 1;
};

}  // namespace kv
