/*
 * Turns exceptions that nothing else caught into log records and console lines. One that escapes
 * event dispatch is described by detailsForEventException and ends in CrashHandlers::onCrash; one
 * from asynchronous work goes to onAsyncCrash, which also opens a dialog when the error is an
 * EngineAbortError. The free functions forward to the handlers held in one process-wide pointer
 * and print to standard error while that pointer is null.
 */
#include "foundation/crash_handlers.h"

#include "foundation/widgets/label.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "foundation/platform/guarded_application.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Not owned: installCrashHandlers() only stores the pointer, so the handlers must outlive every
// later report.
CrashHandlers* g_handlers = nullptr;

const QString kCrashLogger = QStringLiteral("crash");
const QString kAsyncCrashLogger = QStringLiteral("asyncCrash");

// Built without a parent and returned unshown, since it is the navigator's openDialog that
// receives it.
QDialog* makeAbortDialog(const QString& message) {
  auto* dialog = new QDialog;
  dialog->setObjectName(QStringLiteral("engineAbortDialog"));
  dialog->setWindowTitle(QStringLiteral("Error loading image"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(makeLabel(LabelRole::body, message, dialog));
  auto* buttons = new QDialogButtonBox(dialog);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  return dialog;
}

}  // namespace

QString FrameworkErrorDetails::toString() const {
  return QStringLiteral("Exception: ") + exception + QStringLiteral("\nContext: ") +
         context.value_or(QStringLiteral("null")) + QStringLiteral("\nStack trace:\n") +
         stack.value_or(QStringLiteral("null"));
}

QString describeException(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so null is answered before the try.
  if (!error) return QStringLiteral("null");
  // An exception_ptr gives no direct access to its object, so the type is found by rethrowing it
  // here. what() is read as UTF-8, which matches the toStdString() text that EngineAbortError
  // stores.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& text) {
    return text;
  } catch (const char* text) {
    return QString::fromUtf8(text);
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

FrameworkErrorDetails detailsForEventException(const std::exception_ptr& error, const QObject* receiver,
                                               const QEvent* event) {
  FrameworkErrorDetails details;
  details.exception = describeException(error);
  // The finished text reads like: while dispatching an event of type Timer to QPushButton
  // "okButton". Each part is added only when its pointer is set, and the name only when it is not
  // empty.
  QString where = QStringLiteral("while dispatching an event");
  if (event != nullptr) {
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    // Null for a type without an enumerator, such as a registered custom event; its number is
    // written instead.
    const char* name = types.valueToKey(event->type());
    where += QStringLiteral(" of type ") + (name ? QString::fromLatin1(name) : QString::number(event->type()));
  }
  if (receiver != nullptr) {
    where += QStringLiteral(" to ") + QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) where += QStringLiteral(" \"") + receiver->objectName() + QLatin1Char('"');
  }
  // The stack stays unset, so the report prints "null" for it.
  details.context = where;
  return details;
}

CrashHandlers::CrashHandlers(LogStore* logStore, RootNavigator* navigator, ConsoleSink console)
    : logStore_(logStore), navigator_(navigator), console_(std::move(console)) {}

void CrashHandlers::onCrash(const FrameworkErrorDetails& details) {
  const QString full = details.toString();
  auto add = [this](const QString& message) {
    if (logStore_) logStore_->add(LogRecord::make(LogLevel::SEVERE, kCrashLogger, message));
  };
  // Each line becomes its own record; the prefix goes to the console only, so the log keeps the
  // bare text.
  auto addLines = [&](const QString& text, const QString& prefix) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      add(line);
      if (console_) console_(prefix + line);
    }
  };
  // The log gets the whole report first and then its parts, while the console gets the parts first
  // and the whole report last.
  add(full);
  addLines(details.stack.value_or(QStringLiteral("null")), QStringLiteral("[onCrash stack] "));
  addLines(details.context.value_or(QStringLiteral("null")), QStringLiteral("[onCrash context] "));
  addLines(details.exception, QStringLiteral("[onCrash exception] "));
  if (console_) console_(QStringLiteral("[onCrash] ") + full);
}

bool CrashHandlers::onAsyncCrash(const std::exception_ptr& error, const std::optional<QString>& stack) {
  const QString text = describeException(error);
  const QString stackText = stack.value_or(QStringLiteral("null"));
  if (logStore_) {
    logStore_->add(LogRecord::make(LogLevel::SEVERE, kAsyncCrashLogger, text + QLatin1Char('\n') + stackText));
  }
  if (console_) console_(QStringLiteral("[onAsyncCrash] ") + text + QLatin1Char('\n') + stackText);

  std::optional<QString> abortMessage;
  // Rethrown a second time because describeException() kept only the text and the type decides
  // about the dialog. The empty catch-all keeps every other exception from leaving this handler.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngineAbortError& abort) {
    abortMessage = abort.abortMessage();
  } catch (...) {
  }
  if (abortMessage) {
    if (console_) console_(QStringLiteral("[onAsyncCrash abort] ") + *abortMessage);
    if (navigator_) {
      // Before the root app exists the dialog waits for the navigator's context.
      RootNavigator* navigator = navigator_;
      // Copied, because the callback may run after this function and its locals are gone.
      const QString message = *abortMessage;
      // The dialog is built inside the callback, so no widget exists until the navigator has a
      // context.
      auto show = [navigator, message](QWidget*) { navigator->openDialog(makeAbortDialog(message)); };
      if (navigator->hasContext()) {
        show(navigator->context());
      } else {
        navigator->whenContextReady(show);
      }
    }
  }
  return true;
}

void installCrashHandlers(CrashHandlers* handlers) {
  g_handlers = handlers;
  // The cast gives null when there is no application object or it does not guard its dispatch; the
  // handlers are then stored all the same.
  if (auto* guard = dynamic_cast<platform::EventExceptionGuard*>(QCoreApplication::instance())) {
    // Calls the free onCrash() rather than capturing `handlers`, so a later installation also
    // takes effect here.
    guard->setEventExceptionHandler([](const std::exception_ptr& error, QObject* receiver, QEvent* event) {
      onCrash(detailsForEventException(error, receiver, event));
    });
  }
}

CrashHandlers* installedCrashHandlers() { return g_handlers; }

void onCrash(const FrameworkErrorDetails& details) {
  if (g_handlers) {
    g_handlers->onCrash(details);
  } else {
    standardErrorConsole()(QStringLiteral("[onCrash] ") + details.toString());
  }
}

bool onAsyncCrash(const std::exception_ptr& error, const std::optional<QString>& stack) {
  if (g_handlers) return g_handlers->onAsyncCrash(error, stack);
  standardErrorConsole()(QStringLiteral("[onAsyncCrash] ") + describeException(error));
  return true;
}

}  // namespace kv
