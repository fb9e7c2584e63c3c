#pragma once
// The page of the route "/settings".
#include <QWidget>

class QVBoxLayout;

namespace kv {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  // Where the sections of the settings go.
  QVBoxLayout* contentLayout() const { return content_; }

 private:
  QVBoxLayout* content_;
};

}  // namespace kv
