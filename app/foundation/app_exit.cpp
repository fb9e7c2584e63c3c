#include "foundation/app_exit.h"

#include "foundation/app_settings.h"
#include "foundation/log_store.h"
#include "foundation/service_locator.h"

#include <QCoreApplication>

namespace kv {

void flushBeforeExit() {
  ServiceLocator& locator = serviceLocator();
  if (locator.isRegistered<AppSettings>()) locator.get<AppSettings>().flush();
  if (locator.isRegistered<LogStore>()) locator.get<LogStore>().flushFile();
}

void exitApplication(int code) {
  flushBeforeExit();
  QCoreApplication::exit(code);
}

}  // namespace kv
