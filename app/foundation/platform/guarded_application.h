#pragma once
// The application object that catches exceptions at the event-loop boundary: every event
// (queued slot calls and timer callbacks included) is dispatched through notify(), so an
// exception that escapes a slot or handler ends here and is handed to the installed handler
// instead of terminating the process. Header-only: the host instantiates it, the application
// installs its handler through EventExceptionGuard.
#include <QApplication>

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

namespace kv::platform {

class EventExceptionGuard {
 public:
  using Handler = std::function<void(const std::exception_ptr& error, QObject* receiver, QEvent* event)>;
  virtual void setEventExceptionHandler(Handler handler) = 0;

 protected:
  ~EventExceptionGuard() = default;
};

class GuardedApplication : public QApplication, public EventExceptionGuard {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  void setEventExceptionHandler(Handler handler) override { handler_ = std::move(handler); }

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (handler_) {
        try {
          handler_(error, receiver, event);
        } catch (...) {
          std::fputs("korVane: the exception handler failed\n", stderr);
        }
      } else {
        std::fputs("korVane: an exception escaped event dispatch\n", stderr);
      }
      return false;
    }
  }

 private:
  Handler handler_;
};

}  // namespace kv::platform
