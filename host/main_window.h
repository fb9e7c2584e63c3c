#pragma once
#include <QMainWindow>
#include <QMargins>
#include <QRect>

#include "foundation/platform/platform.h"

#include <functional>

namespace kv::host {

// Hosts the application's widgets; the application builds its root view inside it.
class ViewController : public QWidget {
  Q_OBJECT
 public:
  explicit ViewController(QWidget* parent = nullptr);
  // The registry the platform plug-ins register with; handed to the application.
  kv::platform::PluginRegistry* registry() { return &registry_; }

 private:
  kv::platform::PluginRegistry registry_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The frame the window opens with on a screen that has room for it.
  static constexpr QRect kInitialFrame{80, 60, 1280, 832};

  // `frame` (the window's inner geometry) made to fit, with `margins` of window decoration
  // around it, into a screen's `available` area: shrunk where it is larger, then moved inside.
  // An invalid area leaves it as it is.
  static QRect fitFrame(const QRect& frame, const QRect& available, const QMargins& margins = {});
  // The decoration counted while no window manager has framed the window yet (before it is
  // shown, or with none): a title bar and thin borders.
  static constexpr QMargins kAssumedDecoration{1, 30, 1, 1};
  // The decoration that `frameGeometry` adds around `geometry`; the assumed one while the two
  // are the same.
  static QMargins decorationOf(const QRect& geometry, const QRect& frameGeometry);
  static constexpr const char* kTitle = "korVane";

  using RegisterPlugins = std::function<void(ViewController*)>;

  explicit MainWindow(RegisterPlugins registerPlugins, QWidget* parent = nullptr);

  // Installs the view controller and registers the platform plug-ins, keeping the initial frame.
  void awakeFromNib();
  ViewController* viewController() const { return viewController_; }

  void setPreventClose(bool prevent) { preventClose_ = prevent; }
  bool preventClose() const { return preventClose_; }
  void setCloseRequestHandler(std::function<void()> handler) { closeRequestHandler_ = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  RegisterPlugins registerPlugins_;
  ViewController* viewController_ = nullptr;
  bool preventClose_ = false;
  // Fits the window with its decoration into the screen's available area.
  void fitIntoScreen();

  bool shown_ = false;
  // Whether the window was fitted with the decoration its window manager reported.
  bool fittedToFrame_ = false;
  std::function<void()> closeRequestHandler_;
};

}  // namespace kv::host
