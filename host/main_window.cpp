#include "main_window.h"

#include <QCloseEvent>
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
  setGeometry(kInitialFrame);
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
