#pragma once
// What the machine controls use: the printer model, the app settings, the time of their timers
// and the navigator their dialogs open on. A null store is looked up in the registry; null time
// is the system's, a null navigator the root navigator.
#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/ui_time.h"
#include "printer/printer_model.h"

#include <QDateTime>

#include <functional>

namespace kv {

// The time of day the screens show, where it is given (a gallery that renders the same pictures
// at any hour); unregistered: the system clock.
struct WallClock {
  std::function<qint64()> secondsSinceEpoch;
};

struct PrinterStores {
  PrinterModel* printer = nullptr;
  AppSettings* settings = nullptr;
  UiTime* time = nullptr;
  RootNavigator* navigator = nullptr;
  // Whole seconds since 1970-01-01 UTC; empty: the system clock.
  std::function<qint64()> wallClockSeconds;

  // Every store set: the given ones, else the registered ones.
  PrinterStores resolved() const {
    PrinterStores r = *this;
    r.printer = &storeOrLocated(printer);
    r.settings = &storeOrLocated(settings);
    r.time = &uiTimeOr(time);
    if (r.navigator == nullptr) r.navigator = &navigatorKey();
    if (!r.wallClockSeconds && serviceLocator().isRegistered<WallClock>()) {
      r.wallClockSeconds = serviceLocator().get<WallClock>().secondsSinceEpoch;
    }
    if (!r.wallClockSeconds) r.wallClockSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    return r;
  }
};

}  // namespace kv
