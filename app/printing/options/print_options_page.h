#pragma once
// The print step's body while no job is shown: the selected printer file and every option of the
// next job (mode, passes, direction, drive to laser, start swath), the estimated print time and a
// warning while the inks are colder than set. Every control writes straight into the options.
#include "printer/proto/k5.pb.h"
#include "printing/print_options_model.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class AppSettings;
class DividedSlider;
class NumberField;
class PrinterModel;
class RootNavigator;
struct PrinterStores;
struct PrintTimeEstimate;

// The stores the page reads; a null one is looked up (navigatorKey() for the navigator).
struct PrintOptionsPageStores {
  PrintOptionsModel* options = nullptr;
  PrinterModel* printer = nullptr;
  AppSettings* settings = nullptr;
  RootNavigator* navigator = nullptr;
};

// The estimate as the page shows it: a spelled-out duration without seconds, or a dash when
// there is none.
QString printEstimateText(const PrintTimeEstimate& estimate, const QString& localeText);

// The file: the printer's preview and the file's card, stacked when narrow or tall.
class PrintOptionsSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStackBelowWidth = 380;
  static constexpr int kStackAboveHeight = 500;
  static constexpr int kGap = 8;
  PrintOptionsSection(const k5::filesystem::FileInfo& info, PrintOptionsPageStores stores, QWidget* parent = nullptr);
  // Stacked for a width below 380, or a height above both the width and 500.
  static bool stacksAt(QSize size);
  bool stacked() const { return stacked_; }
  QWidget* thumbnail() const { return thumbnail_; }
  QWidget* card() const { return card_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  QBoxLayout* layout_;
  QWidget* thumbnail_;
  QWidget* card_;
  bool stacked_ = false;
};

// One channel's head mode of the custom mode.
class PrintModeChooser : public QWidget {
  Q_OBJECT
 public:
  PrintModeChooser(k5::globals::InkChannel channel, PrintOptionsModel* options, QWidget* parent = nullptr);
  QComboBox* comboBox() const { return combo_; }
  void refresh();
  // "No", "Nrml", …
  static QString shortLabel(k5::printjob::ChannelMode mode);

 private:
  k5::globals::InkChannel channel_;
  QPointer<PrintOptionsModel> options_;
  QComboBox* combo_;
};

// The start swath: every entry is stored while it is typed.
class StartSwathDialog : public QDialog {
  Q_OBJECT
 public:
  explicit StartSwathDialog(PrintOptionsModel* options, QWidget* parent = nullptr);
  NumberField* field() const { return field_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* closeButton() const { return close_; }

 private:
  void onTyped(const QString& text);
  QPointer<PrintOptionsModel> options_;
  NumberField* field_;
  QPushButton* reset_;
  QPushButton* close_;
};

class PrintOptionsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumnWidth = 344;
  static constexpr int kNarrowMargin = 44;
  static constexpr int kFadeHeight = 50;
  static constexpr int kPageBottomMargin = 8;
  // The free height below the options column: the floating print button sits there.
  static int floatingButtonRoom();
  static constexpr qint64 kBannerShortfall = 3;  // shown above this many degrees

  explicit PrintOptionsPage(PrintOptionsPageStores stores = {}, QWidget* parent = nullptr);
  ~PrintOptionsPage() override;

  bool showsFile() const;
  // The modes offered and the one shown now.
  const std::vector<PrintMode>& modes() const { return modes_; }
  PrintMode shownMode() const { return shownMode_; }
  bool narrow() const { return narrow_; }

  QWidget* placeholder() const { return placeholder_; }
  QWidget* banner() const { return banner_; }
  QLabel* bannerText() const { return bannerText_; }
  QToolButton* bannerButton() const { return bannerButton_; }
  PrintOptionsSection* section() const { return section_; }
  QScrollArea* column() const { return scroll_; }
  // The column with the free corner below it.
  QWidget* columnHolder() const { return columnHolder_; }
  QWidget* modeRow() const { return modeRow_; }
  QComboBox* modeChooser() const { return modeChooser_; }
  QWidget* customRow() const { return customRow_; }
  QLabel* modeCaption() const { return modeCaption_; }
  DividedSlider* passesSlider() const { return passes_; }
  QLabel* estimate() const { return estimate_; }
  QPushButton* directionButton(int index) const;
  QPushButton* laserButton(int index) const;
  QWidget* laserGate() const { return laserGate_; }
  QPushButton* startSwathButton() const { return startSwath_; }
  QLabel* startSwathValue() const { return startSwathValue_; }
  QWidget* startSwathGate() const { return startSwathGate_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The page's parts, built top to bottom: the order of creation is the tab order.
  QVBoxLayout* buildPageStack();
  void buildInkTemperatureBanner(QVBoxLayout* outer, const AppLocalizations& texts);
  // The column's inner layout; its parent widget is the scrolled content.
  QVBoxLayout* buildOptionsColumn(QVBoxLayout* outer);
  void buildModeSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildModeRow(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildCustomModeRow(QWidget* inner, QVBoxLayout* column);
  void buildPassesSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildEstimateRow(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildDirectionSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildDriveToLaserSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  void buildStartSwathSection(QWidget* inner, QVBoxLayout* column, const AppLocalizations& texts);
  PrinterStores gateStores() const;

  void refresh();
  void refreshOnce();
  void place();
  void placeFade();
  void correctModeLater();
  void pressDirection(int index);
  void openStartSwathDialog();

  PrintOptionsModel* options_;
  PrinterModel* printer_;
  AppSettings* settings_;
  RootNavigator* navigator_;
  QStackedLayout* stack_ = nullptr;
  QWidget* placeholder_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QToolButton* bannerButton_ = nullptr;
  QBoxLayout* body_ = nullptr;
  PrintOptionsSection* section_ = nullptr;
  std::string sectionKey_;
  QWidget* columnHolder_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* fade_ = nullptr;
  QWidget* modeRow_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QComboBox* modeChooser_ = nullptr;
  QWidget* customRow_ = nullptr;
  std::vector<PrintModeChooser*> channelChoosers_;
  QLabel* modeCaption_ = nullptr;
  DividedSlider* passes_ = nullptr;
  QLabel* estimate_ = nullptr;
  QButtonGroup* direction_ = nullptr;
  QButtonGroup* laser_ = nullptr;
  QWidget* laserGate_ = nullptr;
  QPushButton* startSwath_ = nullptr;
  QLabel* startSwathLabel_ = nullptr;
  QLabel* startSwathValue_ = nullptr;
  QWidget* startSwathGate_ = nullptr;
  std::vector<PrintMode> modes_;
  PrintMode shownMode_ = PrintMode::CMYK;
  bool narrow_ = false;
  bool refreshing_ = false;
  bool again_ = false;
  bool correctionPending_ = false;
  bool styled_ = false;
  bool modeRowSet_ = false;
  bool startSwathSet_ = false;
};

}  // namespace kv
