#pragma once
// The theme picker of the app settings: three cards (system, light, dark), each a preview above
// its label and a radio button. Choosing a card sets the theme mode in the settings.
#include "foundation/theme_mode.h"

#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace kv {

class AppSettings;

class ThemeModeChooser : public QWidget {
  Q_OBJECT
 public:
  ThemeModeChooser(ThemeMode selected, AppSettings& settings, QWidget* parent = nullptr);

  // Shows `mode` as selected, without writing it.
  void setSelected(ThemeMode mode);
  ThemeMode selected() const { return selected_; }

  // The card of a mode (index 0 system, 1 light, 2 dark) and its radio button.
  QFrame* card(ThemeMode mode) const { return cards_[static_cast<size_t>(mode)]; }
  QRadioButton* radio(ThemeMode mode) const { return radios_[static_cast<size_t>(mode)]; }

  // The screenshot asset of a card; a drawn preview stands in where the asset is missing.
  static QString screenshotAsset(ThemeMode mode);
  static QPixmap preview(ThemeMode mode, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(ThemeMode mode);

  AppSettings& settings_;
  ThemeMode selected_;
  std::array<QFrame*, 3> cards_{};
  std::array<QRadioButton*, 3> radios_{};
  bool updating_ = false;
};

}  // namespace kv
