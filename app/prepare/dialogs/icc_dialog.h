#pragma once
// Choosing the ICC profile of each kind: the dialog with one row per kind, the rows' import and
// delete, and the switch that turns colour management on and off.
#include "foundation/prepare_types.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace kv {

class AppLocalizations;
class AppSettings;
class DropdownField;
class FilePicker;
class ICCProfileStore;
class LinkOpener;
class PrintFileSelection;
class RootNavigator;
class ToggleSwitch;

struct ICCProfileStores {
  ICCProfileStore* store = nullptr;    // null: the run's one store, made on first use
  AppSettings* settings = nullptr;     // null: the registered one
  FilePicker* picker = nullptr;        // null: the platform's file dialogs
  LinkOpener* opener = nullptr;        // null: the registered one
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  ICCProfileStores resolved() const;
};

// What a row or an import reports when a file action failed; shown by the dialog.
using ICCFailureReport = std::function<void(const QString& text)>;

// The current profile of a row and the list its drop-down offers.
struct ICCChoice {
  QStringList paths;  // the store's list, with a chosen path outside it appended
  std::optional<QString> current;
};
ICCChoice iccChoice(const QStringList& paths, const QString& chosen);

// Import of the kind's row: the picker for "icc"/"icm" (again without a filter when that fails),
// then the copy on a worker and a reload of the store. A failed copy is reported, not reloaded.
void importIccProfile(ICCProfileKind kind, ICCProfileStores services, QWidget* context, ICCFailureReport report = {});

// Opens the confirmation before deleting `path` of the kind; the dialog holds kind, path and
// the row's list by value.
void openDeleteIccProfileDialog(ICCProfileKind kind, const QString& path, const QStringList& paths,
                                ICCProfileStores services, QWidget* context, ICCFailureReport report = {});

// The row's name of a kind: the colour models by their names, the output profile by its text.
QString iccProfileKindLabel(ICCProfileKind kind, const AppLocalizations& texts);

class ICCSelector : public QWidget {
  Q_OBJECT
 public:
  ICCSelector(ICCProfileKind kind, QStringList paths, ICCProfileStores services, ICCFailureReport report = {},
              QWidget* parent = nullptr);

  ICCProfileKind kind() const { return kind_; }
  void setPaths(const QStringList& paths);
  const ICCChoice& choice() const { return choice_; }
  QToolButton* importButton() const { return import_; }
  QToolButton* deleteButton() const { return delete_; }
  DropdownField* dropdown() const { return dropdown_; }

 private:
  void refresh();
  void choose(const QVariant& value);

  ICCProfileKind kind_;
  QStringList paths_;
  ICCProfileStores services_;
  ICCFailureReport report_;
  ICCChoice choice_;
  QToolButton* import_;
  QToolButton* delete_;
  DropdownField* dropdown_;
};

class ICCProfileDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ICCProfileDialog(ICCProfileStores services = {}, QWidget* parent = nullptr);

  ICCSelector* selector(ICCProfileKind kind) const;
  bool showsSpinner() const;
  // The last reported failure, empty when none.
  QString failureText() const;
  void reportFailure(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  // The body is 600 wide, less in a window too narrow for it and the dialogs' padding.
  void fitBody();

  ICCProfileStores services_;
  QStackedWidget* body_;
  QLabel* failure_;
  std::vector<ICCSelector*> selectors_;
};

// Opens the dialog through the navigator.
bool openIccProfileDialog(QWidget* context, ICCProfileStores services = {});

struct ApplyIccSwitchStores {
  AppSettings* settings = nullptr;
  PrintFileSelection* selection = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
};

// On stores at once; off asks first. Disabled while a printer file is selected.
class ApplyIccSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit ApplyIccSwitch(ApplyIccSwitchStores stores = {}, QWidget* parent = nullptr);
  ToggleSwitch* toggle() const { return switch_; }

 private:
  void refresh();
  void askToTurnOff();

  AppSettings* settings_;
  PrintFileSelection* selection_;
  RootNavigator* navigator_;
  ToggleSwitch* switch_;
};

}  // namespace kv
