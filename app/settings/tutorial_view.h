#pragma once
// Encloses the application's pages; the coach-mark tutorial draws over it.
#include "foundation/widgets/page_frame.h"

namespace kv {

class TutorialView : public PageFrame {
  Q_OBJECT
 public:
  explicit TutorialView(QWidget* parent = nullptr) : PageFrame(parent) {
    setObjectName(QStringLiteral("tutorialView"));
  }
};

}  // namespace kv
