#pragma once
// A button with a main action and, beside it, an arrow that opens a chooser of how that action
// works. The main part shows the label of the chosen entry.
#include "foundation/widgets/text_controller.h"

#include <QFrame>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsDropShadowEffect;
class QListWidget;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace kv {

struct SplitButtonItem {
  QString label;
  QVariant value;
};

struct SplitButtonOptions {
  bool enabled = true;
  int width = 266;
  int height = 50;
  QVariant initialValue;
  std::function<void(const std::optional<QVariant>&)> onSelected;
  std::function<void()> onPressed;       // none: the main part does nothing
  std::vector<SplitButtonItem> entries;  // in display order; must not be empty
};

class SplitButton : public QFrame {
  Q_OBJECT
 public:
  explicit SplitButton(SplitButtonOptions options, QWidget* parent = nullptr);
  ~SplitButton() override;

  void setEnabledState(bool enabled);
  bool isEnabledState() const { return options_.enabled; }
  const std::vector<SplitButtonItem>& entries() const { return options_.entries; }

  // The entry whose label the main part shows: the chosen one, else the first.
  int shownIndex() const;
  QString shownLabel() const;
  // The entry highlighted in the open menu.
  std::optional<int> highlightedIndex() const { return highlighted_; }
  const TextController& controller() const { return controller_; }

  bool isMenuOpen() const;
  void toggleMenu();
  // Chooses entry `index` as a click on its menu item does.
  void choose(int index);

  QPushButton* mainButton() const { return main_; }
  QToolButton* arrowButton() const { return arrow_; }
  QWidget* menu() const { return menu_; }
  QListWidget* menuList() const { return list_; }

 signals:
  void selected(const QVariant& value);
  void pressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool handleMenuKey(QKeyEvent* event);
  void moveHighlight(int step);
  void refresh();
  void setElevation(double elevation);

  SplitButtonOptions options_;
  TextController controller_;
  // The entry last chosen (by click or arrow key); the shown label follows it rather than a
  // search of the labels, which would pick an earlier entry whose label contains it.
  std::optional<int> current_;
  std::optional<int> highlighted_;
  bool hovering_ = false;
  QPushButton* main_;
  QFrame* divider_;
  QToolButton* arrow_;
  QFrame* menu_;
  QListWidget* list_;
  QGraphicsDropShadowEffect* shadow_;
  QVariantAnimation* elevation_;
};

}  // namespace kv
