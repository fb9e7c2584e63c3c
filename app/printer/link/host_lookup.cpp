/*
 * Wraps Qt's asynchronous host lookup in the replaceable function type that the link uses.
 */
#include "printer/link/host_lookup.h"

namespace kv {

HostLookup systemHostLookup() {
  return [](const QString& name, QObject* context, std::function<void(const QHostInfo&)> done) {
    QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) { done(info); });
  };
}

}  // namespace kv
