#pragma once
// The step bar of the main top bar: one item per workflow step with a page, a badge with the
// step's number and its title, and an indicator under the current one that follows the pages.
#include "printing/home/print_step_rule.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kv {

class AppSettings;
class AppState;
class PrinterModel;
class PrintOptionsModel;
class RootNavigator;

struct PrintStepBarStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* printOptions = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
};

// How one item is drawn at a given bar width.
struct StepItemLook {
  int width = 0;
  bool showsTitle = false;
  bool showsIcon = false;  // the current item's icon in place of its title, in the narrowest bar
  int number = 0;
  QString title;
  char32_t icon = 0;
  QColor colour;  // badge and title
  QColor numberColour;
  QString tooltip;
  bool enabled = false;
  bool operator==(const StepItemLook&) const = default;
};

// Widths of the items for the bar width `w`: titled ones max(w / count, 150), badge-only ones 48;
// below 450 only the current item has its title, below 370 its icon without the minimum.
struct StepItemWidth {
  int width;
  bool title;
  bool icon;
};
StepItemWidth stepItemWidth(int barWidth, int itemCount, bool current);

class PrintStepBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  static constexpr QRgb kEnabledColour = 0xFFC9C9C9;
  // Greyed like any inactive control, which needs no contrast minimum; its hint is in the tooltip
  // and the dialog a tap opens.
  static constexpr QRgb kDisabledColour = 0xFF707070;
  // The top bar under the items, in both themes.
  static constexpr QRgb kBackground = 0xFF263238;

  explicit PrintStepBar(PrintStepBarStores stores = {}, QWidget* parent = nullptr);

  int itemCount() const { return static_cast<int>(items_.size()); }
  QWidget* item(int index) const;
  StepItemLook look(int index) const;
  QWidget* indicator() const { return indicator_; }
  QSize sizeHint() const override { return {600, kHeight}; }

  // The tap rules of an item.
  void tap(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeItems();
  int titledWidth(const QString& title) const;
  void placeIndicator(double page);
  void openHint(const PrintStepHint& hint);

  AppState* state_;
  PrinterModel* printer_;
  PrintOptionsModel* options_;
  RootNavigator* navigator_;
  std::vector<QWidget*> items_;
  QWidget* indicator_ = nullptr;
  PrintStepEnabledRule rule_{PrintStepInputs{}};
  // What the items show; a refresh that would show the same again does nothing.
  std::vector<StepItemLook> shown_;
};

}  // namespace kv
