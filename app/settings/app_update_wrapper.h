#pragma once
// Wraps every route's page; it offers the application's self-update.
#include "foundation/widgets/page_frame.h"

namespace kv {

class AppUpdateWrapper : public PageFrame {
  Q_OBJECT
 public:
  explicit AppUpdateWrapper(QWidget* parent = nullptr) : PageFrame(parent) {
    setObjectName(QStringLiteral("appUpdateWrapper"));
  }
};

}  // namespace kv
