#include "prepare/bridge/native_ports.h"

#include "foundation/crash_handlers.h"

#include <memory>

namespace kv {

NativePorts& NativePorts::instance() {
  // Never destroyed: the engine may post from its threads until the process ends.
  static NativePorts* ports = new NativePorts;
  return *ports;
}

qint64 NativePorts::open(const QString& description, Handler handler) {
  const qint64 port = next_++;
  ports_.insert(port, Port{description, std::move(handler)});
  std::lock_guard lock(openMutex_);
  open_.insert(port);
  return port;
}

void NativePorts::close(qint64 port) {
  ports_.remove(port);
  std::lock_guard lock(openMutex_);
  open_.remove(port);
}

bool NativePorts::isOpen(qint64 port) const {
  std::lock_guard lock(openMutex_);
  return open_.contains(port);
}

QString NativePorts::description(qint64 port) const {
  auto it = ports_.constFind(port);
  return it == ports_.constEnd() ? QString() : it->description;
}

int NativePorts::openCount() const { return static_cast<int>(ports_.size()); }

bool NativePorts::post(std::int64_t port, const KvValue* message) {
  if (message == nullptr) return false;
  NativePorts& self = instance();
  if (!self.isOpen(port)) return false;
  auto copy = std::make_shared<const NativeValue>(NativeValue::copyOf(*message));
  QMetaObject::invokeMethod(
      &self, [&self, port, copy] { self.deliver(port, *copy); }, Qt::QueuedConnection);
  return true;
}

void NativePorts::deliver(qint64 port, const NativeValue& message) {
  auto it = ports_.constFind(port);
  // A message after the port was closed (a late stream item) has nobody to go to.
  if (it == ports_.constEnd()) return;
  const Handler handler = it->handler;
  runGuarded([&] { handler(message); });
}

}  // namespace kv
