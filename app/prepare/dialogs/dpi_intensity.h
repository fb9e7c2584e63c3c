#pragma once
// The print resolution and the ink intensities: their dialogs, and the menu tiles that show the
// current values (amber where a value differs from its default).
#include "foundation/console.h"
#include "foundation/prepare_types.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QSpinBox;

namespace kv {

class AppSettings;
class ApplyIccSwitch;
class DropdownField;
class NumberField;
class PrintFileSelection;
class RootNavigator;

struct PrintSettingsStores {
  AppSettings* settings = nullptr;
  PrintFileSelection* selection = nullptr;  // for the ICC switch; null: the registered one
  RootNavigator* navigator = nullptr;       // null: navigatorKey()
  ConsoleSink console;                      // none: the application's console
};

inline constexpr int kHorizontalDpis[] = {300, 600, 1200};
inline constexpr int kVerticalDpis[] = {300, 600, 720, 800, 1000, 1200, 2000};
inline constexpr int kServiceVerticalDpi = 11306;

class DpiChooser : public QWidget {
  Q_OBJECT
 public:
  explicit DpiChooser(PrintSettingsStores stores = {}, QWidget* parent = nullptr);
  DropdownField* horizontal() const { return horizontal_; }
  DropdownField* vertical() const { return vertical_; }
  // Only in service mode; null otherwise.
  NumberField* customField() const { return custom_; }

 private:
  void rebuild();
  void typedCustom(const QString& text);

  AppSettings* settings_;
  ConsoleSink console_;
  DropdownField* horizontal_ = nullptr;
  DropdownField* vertical_ = nullptr;
  NumberField* custom_ = nullptr;
  bool shownServix_ = false;
};

class DpiDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DpiDialog(PrintSettingsStores stores = {}, QWidget* parent = nullptr);
  DpiChooser* chooser() const { return chooser_; }

 private:
  DpiChooser* chooser_;
};

class IntensityRow : public QWidget {
  Q_OBJECT
 public:
  IntensityRow(QString label, Channel channel, AppSettings* settings, QWidget* parent = nullptr);
  Channel channel() const { return channel_; }
  QSpinBox* spinBox() const { return spin_; }
  // The error look: any value but 100.
  bool showsError() const;

 private:
  void refresh();

  Channel channel_;
  AppSettings* settings_;
  QSpinBox* spin_;
};

class IntensityDialog : public QDialog {
  Q_OBJECT
 public:
  explicit IntensityDialog(PrintSettingsStores stores = {}, QWidget* parent = nullptr);
  IntensityRow* row(Channel channel) const;

 private:
  std::vector<IntensityRow*> rows_;
};

// A menu row: icon, gap of 8, text; amber while its setting differs from the default.
class MenuTile : public QWidget {
  Q_OBJECT
 public:
  MenuTile(char32_t glyph, QWidget* parent = nullptr);
  QLabel* label() const { return label_; }
  QLabel* icon() const { return icon_; }
  bool amber() const { return amber_; }

 protected:
  void setLook(const QString& text, bool amber);
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* icon_;
  QLabel* label_;
  bool amber_ = false;
};

class DpiMenuTile : public MenuTile {
  Q_OBJECT
 public:
  explicit DpiMenuTile(PrintSettingsStores stores = {}, QWidget* parent = nullptr);

 private:
  void refresh();
  AppSettings* settings_;
};

class IccMenuTile : public MenuTile {
  Q_OBJECT
 public:
  explicit IccMenuTile(PrintSettingsStores stores = {}, QWidget* parent = nullptr);
  ApplyIccSwitch* applySwitch() const { return switch_; }

 private:
  void refresh();
  AppSettings* settings_;
  ApplyIccSwitch* switch_;
};

class IntensityMenuTile : public MenuTile {
  Q_OBJECT
 public:
  explicit IntensityMenuTile(PrintSettingsStores stores = {}, QWidget* parent = nullptr);

 private:
  void refresh();
  AppSettings* settings_;
};

// The image-size entry's row: an icon and the image-size label.
class ImageSizeMenuTile : public MenuTile {
  Q_OBJECT
 public:
  explicit ImageSizeMenuTile(QWidget* parent = nullptr);
};

bool openDpiDialog(QWidget* context, PrintSettingsStores stores = {});
bool openIntensityDialog(QWidget* context, PrintSettingsStores stores = {});

}  // namespace kv
