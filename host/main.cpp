/*
 * Builds the application object, the close handler and the main window, then loads the application
 * library into that window and runs the event loop. awakeFromNib() has to come before the load,
 * because it creates the view controller and registers the plug-ins that the application is
 * handed.
 */
#include "app_delegate.h"
#include "foundation/platform/guarded_application.h"
#include "app_loader.h"
#include "main_window.h"
#include "plugins.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  // Exceptions that escape event dispatch reach the application's crash handler.
  kv::platform::GuardedApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("korVane"));
  // Qt's automatic quit is off, so the delegate below prints its line first and decides whether to
  // quit.
  app.setQuitOnLastWindowClosed(false);

  kv::host::AppDelegate delegate;
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&delegate] {
    if (delegate.applicationShouldTerminateAfterLastWindowClosed(std::cout)) QCoreApplication::quit();
  });

  // The callback captures the window while it is still being constructed; the constructor only
  // stores it, and awakeFromNib() runs it.
  kv::host::MainWindow window(
      [&window](kv::host::ViewController* controller) { kv::host::registerGeneratedPlugins(controller, &window); });
  window.awakeFromNib();

  QString error;
  if (!kv::host::loadAndStartApplication(kv::host::defaultAppLibraryPath(), window.viewController()->registry(),
                                         window.viewController(), &error)) {
    std::fprintf(stderr, "korVane: %s\n", qPrintable(error));
    return 1;
  }
  window.show();

  // For automated runs: close the window after the given number of milliseconds.
  bool autoCloseSet = false;
  const int autoCloseMs = qEnvironmentVariableIntValue("KORVANE_CLOSE_AFTER_MS", &autoCloseSet);
  if (autoCloseSet) QTimer::singleShot(autoCloseMs, &window, [&window] { window.close(); });

  app.exec();
  return 0;
}
