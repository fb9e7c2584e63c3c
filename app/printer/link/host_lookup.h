#pragma once
// How the link turns the printer's host name into addresses. The application asks the system
// (QHostInfo); tests hand in their own answers, so that no test ever asks a name server.
#include <QHostInfo>
#include <QObject>
#include <QString>

#include <functional>

namespace kv {

// Looks `name` up and calls `done` once with the answer, on the event loop of `context`, unless
// `context` is gone by then. Never calls `done` before returning.
using HostLookup =
    std::function<void(const QString& name, QObject* context, std::function<void(const QHostInfo&)> done)>;

// The system's resolver.
HostLookup systemHostLookup();

}  // namespace kv
