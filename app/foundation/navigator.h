#pragma once
// The root navigator service: the widget that dialogs outside any screen open on. It has no
// context until the root app has been built.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>

class QDialog;

namespace kv {

class RootNavigator : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  QWidget* context() const { return context_.data(); }
  bool hasContext() const { return !context_.isNull(); }
  void setContext(QWidget* context);

  // Opens the dialog window-modal over the context with QDialog::open(); the dialog deletes
  // itself when closed. Without a context the dialog is deleted and false returned.
  virtual bool openDialog(QDialog* dialog);
  // As openDialog, but the window under the dialog stays live: a press anywhere in it outside
  // the dialog rejects the dialog.
  bool openDismissibleDialog(QDialog* dialog);

  // Runs `action` with the context once there is one: first after `initialDelayMs`, then
  // checking every `intervalMs`.
  void whenContextReady(std::function<void(QWidget*)> action, int initialDelayMs = 60, int intervalMs = 60);

  // A step of the first-start sequence: opens its dialog (through openDialog) and returns it, or
  // returns null when it opened none.
  using Turn = std::function<QDialog*(QWidget* context)>;
  // Runs `turn` once there is a context and every turn queued before it has run and its dialog
  // has closed, so that such dialogs never stack. With nothing queued or open and no delay it
  // runs at once; otherwise not before `delayMs`, then checking every 60 ms.
  void openInTurn(Turn turn, int delayMs = 0);
  // A turn is waiting or its dialog is open.
  bool turnsPending() const { return !turns_.empty() || !turnDialog_.isNull(); }

 signals:
  void contextChanged();

 private:
  // Parents the dialog to the context and lets it delete itself; without a context (or
  // dialog) it is deleted and false returned.
  bool adopt(QDialog* dialog);
  void poll(std::function<void(QWidget*)> action, int intervalMs);
  void scheduleTurn(int delayMs);
  void runTurns();

  QPointer<QWidget> context_;
  std::deque<Turn> turns_;
  QPointer<QDialog> turnDialog_;
  bool turnScheduled_ = false;
};

// The process's root navigator (`navigatorKey`).
RootNavigator& navigatorKey();

}  // namespace kv
