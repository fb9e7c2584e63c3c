#pragma once
// Service mode: the daily access code derived from the configured service secret and the local
// date, the check of an entry, the list of the coming codes, and the page with the head flushes.
// The secret is configuration (a build option, or a file of the installation beside the
// executable), never source, never in the user's data, never logged, never shown.
#include "foundation/log.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kv {

class AppSettings;
class PrinterModel;
class RootNavigator;

inline constexpr int kServiceSecretLength = 13;
inline constexpr int kServixCodeListDays = 30;

// The text when it is 13 ASCII letters and digits, else none: anything else counts as absent.
std::optional<QString> validServiceSecret(const QString& text);
// The installation's own secret: a file of this name beside the executable, holding the 13
// characters (a trailing line break is allowed), readable and writable by its owner only.
inline constexpr const char* kServiceSecretFileName = "service-secret";
// The secret in that file; none when it is missing, a link, open to group or others, or invalid.
std::optional<QString> installationServiceSecret(const QString& path);
// Where the running installation keeps that file; empty before the application exists.
QString installationServiceSecretPath();
// The secret the build was configured with (KV_SERVICE_SECRET), else the installation's file.
std::optional<QString> configuredServiceSecret();

// N written in decimal, left-padded with "0" to 4 characters, cut to the first 4.
QString servixCodeFromNumber(quint16 number);
// The code of one calendar date: SHA-256 of the secret followed by Y, M, D without leading zeros.
QString dailyServixCode(const QString& secret, QDate date);

struct ServixCodeEntry {
  QString date;  // "yyyy-MM-dd"
  QString code;
};
// The codes of the `days` calendar days after `today`, stepping whole days.
std::vector<ServixCodeEntry> servixCodeList(const QString& secret, QDate today, int days = kServixCodeListDays);
// One "date: code" line per entry, joined by LF, none after the last.
QString servixCodeListText(const std::vector<ServixCodeEntry>& entries);

struct ServixModeStores {
  AppSettings* settings = nullptr;     // null: the registered one
  PrinterModel* printer = nullptr;     // null: the registered one
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  // The secret; empty: configuredServiceSecret(). Its answer is checked like the build's.
  std::function<std::optional<QString>()> secret{};
  // The current time, whose local date counts; empty: QDateTime::currentDateTime().
  std::function<QDateTime()> now{};
};

enum class ServixCheck {
  dailyCode,    // on until the application ends
  secret,       // on and stored; the code list is open
  refused,      // off and stored; the failure dialog is open
  unavailable,  // no valid secret configured: nothing changed
};

// The action of the page's button, on `entry` as typed (no trimming). Dialogs open from `origin`.
ServixCheck checkServixCode(const QString& entry, const ServixModeStores& services, QWidget* origin);

// The dialog listing the coming codes, ready to be copied.
class ServixCodeList : public QDialog {
  Q_OBJECT
 public:
  ServixCodeList(std::vector<ServixCodeEntry> entries, QWidget* parent = nullptr);
  QTableWidget* table() const { return table_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* closeButton() const { return close_; }

 private:
  std::vector<ServixCodeEntry> entries_;
  QTableWidget* table_;
  QPushButton* copy_;
  QPushButton* close_;
};

class ServixModePage : public QWidget {
  Q_OBJECT
 public:
  explicit ServixModePage(ServixModeStores services = {}, QWidget* parent = nullptr);

  QLabel* statusLabel() const { return status_; }
  QLineEdit* codeField() const { return field_; }
  QPushButton* checkButton() const { return check_; }
  // The five flush entries, CYAN..FIFTH; hidden while service mode is off.
  const std::vector<QPushButton*>& flushButtons() const { return flushes_; }

 private:
  void refresh();
  void check();
  void confirmFlush(int channel);

  ServixModeStores services_;
  AppSettings* settings_;
  PrinterModel* printer_;
  QLabel* status_;
  QLineEdit* field_;
  QPushButton* check_;
  QWidget* flushBox_;
  std::vector<QPushButton*> flushes_;
};

}  // namespace kv
