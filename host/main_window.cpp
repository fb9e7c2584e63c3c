#include "main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kv::host {

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("viewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

MainWindow::MainWindow(RegisterPlugins registerPlugins, QWidget* parent)
    : QMainWindow(parent), registerPlugins_(std::move(registerPlugins)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromLatin1(kTitle));
  const QScreen* on = screen();
  setGeometry(fitFrame(kInitialFrame, on ? on->availableGeometry() : QRect()));
}

QRect MainWindow::fitFrame(const QRect& frame, const QRect& available, const QMargins& margins) {
  if (!available.isValid()) return frame;
  const QRect room = available.marginsRemoved(margins);
  QRect fitted(frame.topLeft(), frame.size().boundedTo(room.size()).expandedTo(QSize(1, 1)));
  fitted.moveLeft(std::clamp(fitted.left(), room.left(), std::max(room.left(), room.right() - fitted.width() + 1)));
  fitted.moveTop(std::clamp(fitted.top(), room.top(), std::max(room.top(), room.bottom() - fitted.height() + 1)));
  return fitted;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The decoration is known once the window is shown; the whole frame must fit the screen.
  const QScreen* on = screen();
  if (!on) return;
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
  const QRect fitted = fitFrame(inner, on->availableGeometry(), margins);
  if (fitted != inner) setGeometry(fitted);
}

void MainWindow::awakeFromNib() {
  viewController_ = new ViewController(this);
  const QRect frame = geometry();
  setCentralWidget(viewController_);
  // Installing the view would otherwise let the window adopt the view's size.
  setGeometry(frame);
  update();
  if (registerPlugins_) registerPlugins_(viewController_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (preventClose_) {
    event->ignore();
    if (closeRequestHandler_) closeRequestHandler_();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace kv::host
