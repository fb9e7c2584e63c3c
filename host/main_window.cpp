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
  // The window manager frames the window only once it is shown: count a title bar already.
  setGeometry(fitFrame(kInitialFrame, on ? on->availableGeometry() : QRect(), kAssumedDecoration));
}

QMargins MainWindow::decorationOf(const QRect& geometry, const QRect& frameGeometry) {
  if (frameGeometry == geometry) return kAssumedDecoration;
  return {geometry.left() - frameGeometry.left(), geometry.top() - frameGeometry.top(),
          frameGeometry.right() - geometry.right(), frameGeometry.bottom() - geometry.bottom()};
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
  fitIntoScreen();
}

// The window manager reports its frame some time after the window is shown (and may have put
// the frame where the window was asked to be, pushing the window down by its title bar): fit
// again on the first move or resize that shows the frame.
void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (shown_ && !fittedToFrame_) fitIntoScreen();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (shown_ && !fittedToFrame_) fitIntoScreen();
}

void MainWindow::fitIntoScreen() {
  const QScreen* on = screen();
  if (!on) return;
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  if (outer != inner) fittedToFrame_ = true;
  const QRect fitted = fitFrame(inner, on->availableGeometry(), decorationOf(inner, outer));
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
