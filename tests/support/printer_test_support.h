#pragma once
// Test doubles of the printer link (a channel and a UDP endpoint driven by hand), a log capture,
// and the collaborators a network printer model needs.
#include "foundation/app_settings.h"
#include "printing/app_state.h"
#include "foundation/log.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "l10n/app_localizations_scope.h"
#include "printer/network_printer_model.h"
#include "printer/protocol/codec.h"
#include "printing/printing_install.h"
#include "shell/printer_reactions.h"
#include "support/recording_printer_model.h"

#include <QDialog>
#include <QHostInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::test {

inline QByteArray bytesOf(const google::protobuf::Message& message) {
  const std::string encoded = kv::protocol::encode(message);
  return QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

inline k5::DeviceMessage parseMessage(const QByteArray& bytes) {
  k5::DeviceMessage message;
  EXPECT_TRUE(message.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())));
  return message;
}

// A channel whose every step the test takes by hand.
class FakeChannel : public kv::PrinterChannel {
 public:
  void open(const QUrl& url) override { this->url = url; }
  bool isOpen() const override { return isOpen_; }
  bool sendBinary(const QByteArray& bytes) override {
    if (!isOpen_) return false;
    frames.push_back(bytes);
    return true;
  }
  void close() override {
    ++closeCalls;
    if (!isOpen_) {
      emit openFailed(QStringLiteral("closed before it was open"));
      return;
    }
  }

  void acceptOpen() {
    isOpen_ = true;
    emit opened();
  }
  void refuseOpen() { emit openFailed(QStringLiteral("Connection refused")); }
  void deliver(const QByteArray& bytes) { emit binaryFrame(bytes); }
  void deliver(const k5::DeviceEvent& event) { deliver(bytesOf(event)); }
  void deliverText(const QString& text) { emit textFrame(text); }
  void failStream(const QString& error) { emit streamError(error); }
  // The end of the stream, whoever closed it.
  void end() {
    isOpen_ = false;
    emit closed();
  }
  std::vector<k5::DeviceMessage> messages() const {
    std::vector<k5::DeviceMessage> parsed;
    for (const QByteArray& frame : frames) parsed.push_back(parseMessage(frame));
    return parsed;
  }

  QUrl url;
  std::vector<QByteArray> frames;
  int closeCalls = 0;

 private:
  bool isOpen_ = false;
};

class FakeUdp : public kv::UdpEndpoint {
 public:
  struct Sent {
    QByteArray bytes;
    QHostAddress address;
    quint16 port;
  };
  explicit FakeUdp(std::vector<Sent>* sent, QString* nextError) : sent_(sent), nextError_(nextError) {}
  QString sendDatagram(const QByteArray& bytes, const QHostAddress& address, quint16 port) override {
    if (!nextError_->isEmpty()) {
      const QString error = *nextError_;
      nextError_->clear();
      return error;
    }
    sent_->push_back({bytes, address, port});
    return {};
  }

 private:
  std::vector<Sent>* sent_;
  QString* nextError_;
};

// Every record of the root logger while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = kv::RootLogger::instance().level();
    kv::RootLogger::instance().setLevel(kv::LogLevel::ALL);
    id_ = kv::RootLogger::instance().addListener([this](const kv::LogRecord& record) { records.push_back(record); });
  }
  ~LogCapture() {
    kv::RootLogger::instance().removeListener(id_);
    kv::RootLogger::instance().setLevel(previous_);
  }
  QStringList lines() const {
    QStringList all;
    for (const auto& record : records) all << QString::fromLatin1(record.level.name) + ": " + record.message;
    return all;
  }
  int count(const QString& prefix) const {
    int n = 0;
    for (const auto& record : records) n += record.message.startsWith(prefix) ? 1 : 0;
    return n;
  }
  bool contains(const QString& text) const {
    for (const auto& record : records) {
      if (record.message.contains(text)) return true;
    }
    return false;
  }
  void clear() { records.clear(); }

  std::vector<kv::LogRecord> records;

 private:
  int id_ = 0;
  kv::LogLevel previous_ = kv::LogLevel::INFO;
};

// A clock that moves by `step` each time it is read.
class SteppingClock : public kv::MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override {
    now_ += step;
    return now_;
  }
  std::chrono::nanoseconds step{0};

 private:
  mutable std::chrono::nanoseconds now_{0};
};

// The collaborators of one model: settings, app state, log store, a navigator with a screen
// that carries the English texts, and the dialogs opened on it.
// Answers from `hosts` (when given) on the next turn of the event loop, and HostNotFound for every
// other name, recording each asked name in `asked`: no test asks a name server.
inline kv::HostLookup answeringHostLookup(const QMap<QString, QHostAddress>* hosts = nullptr,
                                          QStringList* asked = nullptr) {
  return [hosts, asked](const QString& name, QObject* context, std::function<void(const QHostInfo&)> done) {
    if (asked) *asked << name;
    QHostInfo info;
    if (hosts && hosts->contains(name)) {
      info.setAddresses({hosts->value(name)});
    } else {
      info.setError(QHostInfo::HostNotFound);
      info.setErrorString(QStringLiteral("Host not found"));
    }
    QTimer::singleShot(0, context, [done = std::move(done), info] { done(info); });
  };
}

struct PrinterEnvironment {
  PrinterEnvironment() : logStore([this] { return documents.path(); }, {}, {}) {
    settings.setPrinterUrl(QStringLiteral("127.0.0.5"));
    screen = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), screen.get());
    navigator.setContext(screen.get());
    installTestPrinterViews();
  }

  kv::PrinterModelStores services() {
    kv::PrinterModelStores s;
    s.appSettings = [this] { return &settings; };
    s.network = [this] { return &network; };
    return s;
  }

  // The application's reactions to the model's reports, on this environment's stores.
  void attach(kv::PrinterModel& model) {
    kv::followPrintStarts(model, appState, [this](int index) { pages.push_back(index); });
    kv::reactToPrinter(model, navigator, logStore, settings);
  }

  QList<QDialog*> dialogs() const { return screen->findChildren<QDialog*>(); }
  static QString labelText(QDialog* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    // As a reader sees it: without the zero-width break opportunities of long words.
    return label ? label->text().remove(QChar(0x200B)) : QString();
  }

  QTemporaryDir documents;
  QNetworkAccessManager network;
  kv::AppSettings settings;
  kv::AppState appState;
  kv::LogStore logStore;
  kv::RootNavigator navigator;
  std::unique_ptr<QWidget> screen;
  std::vector<int> pages;
};

}  // namespace kv::test
