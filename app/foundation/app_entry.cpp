#include "foundation/app_entry.h"

#include "foundation/fonts.h"
#include "foundation/platform/platform.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" int korvane_app_start(kv::platform::PluginRegistry* registry, QWidget* view) {
  if (registry == nullptr || view == nullptr) return 1;
  kv::loadApplicationFonts();
  auto* layout = view->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  auto* root = new QWidget(view);
  root->setObjectName(QStringLiteral("rootPage"));
  layout->addWidget(root);
  return 0;
}
