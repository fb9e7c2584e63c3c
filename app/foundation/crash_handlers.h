#pragma once
// The two crash handlers: framework errors (an exception that escaped event dispatch: a slot, a
// timer callback, a widget's event handler) go to onCrash; errors of asynchronous work that
// nobody caught go to onAsyncCrash. Both log SEVERE records straight into the LogStore.
#include "foundation/console.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

class QEvent;
class QObject;

namespace kv {

class LogStore;
class RootNavigator;

// The engine bridge's error for an aborted engine operation; carries the engine's abort message.
class EngineAbortError : public std::runtime_error {
 public:
  explicit EngineAbortError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& abortMessage() const { return message_; }

 private:
  QString message_;
};

// One framework error.
struct FrameworkErrorDetails {
  QString exception;
  std::optional<QString> stack;
  std::optional<QString> context;
  // The whole report: exception, context and stack.
  QString toString() const;
};

// The text of an exception, for what no std::exception describes.
QString describeException(const std::exception_ptr& error);
FrameworkErrorDetails detailsForEventException(const std::exception_ptr& error, const QObject* receiver,
                                               const QEvent* event);

class CrashHandlers {
 public:
  CrashHandlers(LogStore* logStore, RootNavigator* navigator, ConsoleSink console);

  void onCrash(const FrameworkErrorDetails& details);
  bool onAsyncCrash(const std::exception_ptr& error, const std::optional<QString>& stack);

 private:
  LogStore* logStore_;
  RootNavigator* navigator_;
  ConsoleSink console_;
};

// Installs the process's handlers (start-up does this once) and, when the application object
// guards its event dispatch, routes its escaped exceptions to onCrash.
void installCrashHandlers(CrashHandlers* handlers);
CrashHandlers* installedCrashHandlers();

// Free forms used by the rest of the application; without installed handlers they print to stderr.
void onCrash(const FrameworkErrorDetails& details);
bool onAsyncCrash(const std::exception_ptr& error, const std::optional<QString>& stack = std::nullopt);

// Runs asynchronous work; an exception it throws goes to onAsyncCrash.
template <class F>
void runGuarded(F&& work) {
  try {
    std::forward<F>(work)();
  } catch (...) {
    onAsyncCrash(std::current_exception());
  }
}

}  // namespace kv
