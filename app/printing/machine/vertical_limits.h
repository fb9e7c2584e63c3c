#pragma once
// The soft vertical limits: the buttons that set or clear them where the head stands, and the
// banner the control page shows while no upper limit is known.
#include "controls/entry_widgets.h"
#include "controls/printer_stores.h"
#include "printing/machine/glyph_button.h"

#include <QFrame>
#include <QPointer>

class QLabel;

namespace kv {

class InfoButton;

// The upper-limit toggle following the printer: primary with a soft upper limit, pulsing amber
// to red without any upper limit, on-surface with only a hard one. Its animation lives with it.
class UpperLimitButton : public UpperVerticalLimitToggle {
  Q_OBJECT
 public:
  explicit UpperLimitButton(PrinterStores stores = {}, QWidget* parent = nullptr);

 private:
  void refresh();
  QPointer<PrinterModel> printer_;
};

// Grey without a soft lower limit, primary with one; a press sets it at the current height or
// clears it (SetVerticalMin without a value).
class LowerLimitButton : public GlyphButton {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 32;
  explicit LowerLimitButton(PrinterStores stores = {}, QWidget* parent = nullptr);
  bool softLimitSet() const;

 private:
  void refresh();
  void press();
  QPointer<PrinterModel> printer_;
};

// Empty while an upper limit (hard or soft) is known; otherwise the error-coloured banner that
// asks for one, with its information button.
class VerticalLimitsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit VerticalLimitsPanel(PrinterStores stores = {}, QWidget* parent = nullptr);
  bool bannerShown() const;
  QLabel* textLabel() const { return text_; }
  InfoButton* infoButton() const { return info_; }

 private:
  void refresh();
  QPointer<PrinterModel> printer_;
  QFrame* banner_;
  QLabel* text_;
  InfoButton* info_;
};

}  // namespace kv
