#pragma once
// What the printer settings pages share: the header above a page, the frame of a nested
// sub-page with its unsaved-changes guard and save button, the two-line comparison of the
// printer's value with the edited one, and the nested navigator the sub-pages live in.
#include "foundation/widgets/route_navigator.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;
class QToolButton;

namespace kv {

class InfoButton;
class PrinterSettingsEditor;
class SettingsNavigator;

// Two lines of rich text: the saved label with the first value, the current label with the
// second. The values are escaped; they are shown as given.
class SettingValueComparison : public QLabel {
  Q_OBJECT
 public:
  SettingValueComparison(const QString& first, const QString& second, QWidget* parent = nullptr);
  void setValues(const QString& first, const QString& second);
  const QString& first() const { return first_; }
  const QString& second() const { return second_; }

 private:
  QString first_;
  QString second_;
};

// The title of a page and, with a description, an info button that opens it. A top-level
// page's title is indented by 16 and has no back arrow; a sub-page's header shows the back arrow
// while its navigator can go back, and indents its title by 16 like a top-level page's while not.
class SettingsPageHeader : public QWidget {
  Q_OBJECT
 public:
  SettingsPageHeader(const QString& title, const QString& description, bool topLevel, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  InfoButton* infoButton() const { return info_; }
  QToolButton* backButton() const { return back_; }
  bool topLevel() const { return topLevel_; }

 signals:
  void backRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateBackArrow();

  bool topLevel_;
  QLabel* title_;
  InfoButton* info_ = nullptr;
  QToolButton* back_ = nullptr;
};

// A page that decides whether it may be popped: `done` gets the answer, maybe later.
class PopGuard {
 public:
  virtual ~PopGuard() = default;
  virtual void willPop(std::function<void(bool mayPop)> done) = 0;
};

// The frame of one nested route: the header and the page. Any page id but "advanced_settings"
// also has the pop guard (the editor's discard question) and, while edits are pending, a
// floating save button.
class SettingsSubPage : public QWidget, public PopGuard {
  Q_OBJECT
 public:
  static constexpr const char* kAdvancedSettingsId = "advanced_settings";

  SettingsSubPage(QString pageId, const QString& title, const QString& description, QWidget* page,
                  PrinterSettingsEditor* editor = nullptr, QWidget* parent = nullptr);

  const QString& pageId() const { return pageId_; }
  bool guarded() const { return pageId_ != QLatin1String(kAdvancedSettingsId); }
  SettingsPageHeader* header() const { return header_; }
  QWidget* page() const { return page_; }
  // Null for "advanced_settings".
  QToolButton* saveButton() const { return save_; }

  // Awaits the editor's discard question; "advanced_settings" may always be popped.
  void willPop(std::function<void(bool mayPop)> done) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeSaveButton();

  QString pageId_;
  QPointer<PrinterSettingsEditor> editor_;
  SettingsPageHeader* header_;
  QWidget* page_;
  QToolButton* save_ = nullptr;
};

// The floating save button of the settings frames: a save icon that applies the editor's edits,
// shown while there are any.
QToolButton* makeFloatingSaveButton(PrinterSettingsEditor& editor, QWidget* parent);

// A stack of named pages: pushing builds a route's page on top; popping asks the top page first
// when it is a PopGuard.
class SettingsNavigator : public QWidget, public RouteHost {
  Q_OBJECT
 public:
  using RouteBuilder = std::function<QWidget*(const QString& route, QWidget* parent)>;

  SettingsNavigator(const QString& initialRoute, RouteBuilder builder, QWidget* parent = nullptr);

  bool pushNamed(const QString& route) override;
  bool canGoBack() const { return pages_.size() > 1; }
  // Pops the top page once its guard allows; `done` (optional) hears whether it was popped.
  void maybePop(std::function<void(bool popped)> done = {});
  QWidget* currentPage() const;
  QStringList routes() const { return routes_; }

  // The navigator around `widget`, or null.
  static SettingsNavigator* of(const QWidget* widget);

 signals:
  void routesChanged();

 private:
  RouteBuilder builder_;
  QStackedLayout* stack_;
  std::vector<QPointer<QWidget>> pages_;
  QStringList routes_;
};

}  // namespace kv
