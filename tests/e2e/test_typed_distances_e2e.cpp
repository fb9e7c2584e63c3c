// Typed distances against the fake printer on loopback, as a user types them in English and in
// German: what the move dialog and the wall-distance dialog send for each text. And the fast
// channel with the printer address given as a host name. The controls' own time is virtual and
// moved in 100 ms steps; the link and the printer run in real time.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/ui_time.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/wall_distance.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000;

// A connected model on a running fake printer at `address` (the fake listens on `listen`).
struct Bench {
  explicit Bench(const QString& address, const QHostAddress& listen = QHostAddress(QStringLiteral("127.0.0.93")))
      : printer(kvfake::FakePrinter::Options{listen, 0, 0}) {
    QString error;
    started = printer.start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    env.settings.setPrinterUrl(address);
    kv::NetworkPrinterModel::Options o;
    o.webSocketPort = printer.webSocketPort();
    o.udpPort = printer.udpPort();
    o.services = env.services();
    hosts.insert(QStringLiteral("localhost"), QHostAddress(QHostAddress::LocalHost));
    o.hostLookup = kv::test::answeringHostLookup(&hosts);
    o.startFirmwarePoll = false;
    o.timing.checkInterval = 100ms;
    model = std::make_unique<kv::NetworkPrinterModel>(o);
  }
  bool up() {
    [&] { QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->isFirmwareAtLeast("2.1.4"), kWait); }();
    return model->connected() && model->isFirmwareAtLeast("2.1.4");
  }
  kv::PrinterStores stores() {
    kv::PrinterStores s;
    s.printer = model.get();
    s.settings = &env.settings;
    s.time = &time;
    s.navigator = &env.navigator;
    return s;
  }
  QDialog* openDialog(const QString& name) const {
    for (QDialog* d : env.screen->findChildren<QDialog*>()) {
      if (d->isVisible() && d->objectName() == name) return d;
    }
    return nullptr;
  }
  QList<std::int64_t> horizontalMoves() const {
    QList<std::int64_t> values;
    for (const auto& c : printer.commandsOf(k5::DeviceMessage::kRelativeControl)) {
      if (c.message.relativecontrol().axis() == k5::control::X) values << c.message.relativecontrol().value();
    }
    return values;
  }
  QList<std::int64_t> wallDistances() const {
    QList<std::int64_t> values;
    for (const auto& c : printer.commandsOf(k5::DeviceMessage::kControlDistctrlDist)) {
      values << c.message.controldistctrldist().distance();
    }
    return values;
  }

  kv::test::PrinterEnvironment env;
  QMap<QString, QHostAddress> hosts;  // what the link's name lookups answer
  kvfake::FakePrinter printer;
  bool started = false;
  std::unique_ptr<kv::NetworkPrinterModel> model;
  kv::ManualUiTime time;
};

// What is sent for a typed text; none: nothing, with the invalid-entry answer.
struct Typed {
  const char* text;
  std::optional<std::int64_t> moveEn, moveDe;  // relative horizontal move, micrometres
  std::optional<std::int64_t> wallEn, wallDe;  // wall distance, micrometres
};

const Typed kTyped[] = {
    // text      move en       move de       wall en       wall de
    {"1,000", std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // a comma in no locale
    {"0,005", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"12,5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"12.5", 12500, 12500, 12500, 12500},
    {"3.970", 3970, 3970, 3970, 3970},  // the point is the decimal point in German too
    {"1.000", 1000, 1000, 1000, 1000},
    {"3.97", 3970, 3970, 3970, 3970},
    {"5 mm", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"1e3", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"-0", 0, 0, 0, 0},
};

TEST(TypedDistancesE2e, MoveToPositionSendsWhatWasTypedOrNothing) {
  for (const char* locale : {"en", "de"}) {
    SCOPED_TRACE(locale);
    Bench b(QStringLiteral("127.0.0.93"));
    ASSERT_TRUE(b.started && b.up());
    b.env.settings.setLocale(QString::fromLatin1(locale));
    const bool de = QByteArray(locale) == "de";
    QList<std::int64_t> expected;
    for (const Typed& t : kTyped) {
      SCOPED_TRACE(t.text);
      const auto want = de ? t.moveDe : t.moveEn;
      const auto before = b.horizontalMoves().size();
      QPointer<kv::MoveToPositionDialog> dialog = new kv::MoveToPositionDialog(0, b.stores());
      b.env.navigator.openDialog(dialog);
      QTest::mouseClick(dialog->horizontalButton(), Qt::LeftButton);
      ASSERT_TRUE(dialog->relative() && !dialog->vertical());
      dialog->field()->clear();
      QTest::keyClicks(dialog->field(), QString::fromUtf8(t.text));
      QTest::keyClick(dialog->field(), Qt::Key_Return);
      if (want) {
        expected << *want;
        QTRY_COMPARE_WITH_TIMEOUT(b.horizontalMoves().size(), before + 1, kWait);
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "a sent move closes the dialog";
      } else {
        ASSERT_TRUE(dialog && dialog->isVisible()) << "nothing to send: the dialog stays";
        EXPECT_TRUE(dialog->invalidEntry()->isVisible());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      }
      delete dialog.data();
    }
    // Whatever was sent went out in this order and nothing else: an invalid entry sent nothing,
    // also not within a time in which its command would have crossed loopback.
    QTest::qWait(100);
    EXPECT_EQ(b.horizontalMoves(), expected);
  }
}

TEST(TypedDistancesE2e, WallDistanceSendsWhatWasTypedOrTheInvalidEntryNotice) {
  for (const char* locale : {"en", "de"}) {
    SCOPED_TRACE(locale);
    Bench b(QStringLiteral("127.0.0.93"));
    ASSERT_TRUE(b.started && b.up());
    b.env.settings.setLocale(QString::fromLatin1(locale));
    const bool de = QByteArray(locale) == "de";
    QList<std::int64_t> expected;
    for (const Typed& t : kTyped) {
      SCOPED_TRACE(t.text);
      const auto want = de ? t.wallDe : t.wallEn;
      const auto before = b.wallDistances().size();
      QPointer<kv::AutomaticDistanceControlPanel> dialog = new kv::AutomaticDistanceControlPanel(b.stores());
      b.env.navigator.openDialog(dialog);
      ASSERT_FALSE(dialog->showsFirmwareNotice());
      dialog->field()->clear();
      QTest::keyClicks(dialog->field(), QString::fromUtf8(t.text));
      QTest::keyClick(dialog->field(), Qt::Key_Return);
      // The retries run in virtual time while the printer answers in real time: the retry that
      // reads the entry is let run once the printer has switched the control on.
      QTRY_VERIFY_WITH_TIMEOUT(b.model->automaticDistanceControl(), kWait);
      b.time.advance(100ms);
      const auto settled = [&] {
        return b.wallDistances().size() > before || b.openDialog("wallDistanceInvalidNotice") ||
               b.openDialog("wallDistanceWarning") || b.openDialog("wallDistanceFailureNotice");
      };
      QTRY_VERIFY_WITH_TIMEOUT(settled(), kWait);
      ASSERT_EQ(b.openDialog("wallDistanceFailureNotice"), nullptr);
      if (QDialog* warning = b.openDialog("wallDistanceWarning")) {
        // Below 3 mm: confirmed, as a user who means it.
        ASSERT_TRUE(want.has_value() && *want < 3000);
        QTest::mouseClick(warning->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
      }
      if (want) {
        expected << *want;
        QTRY_COMPARE_WITH_TIMEOUT(b.wallDistances().size(), before + 1, kWait);
        EXPECT_EQ(b.env.settings.wallDistance(), *want);
      } else {
        QDialog* notice = b.openDialog("wallDistanceInvalidNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(dialog && dialog->isVisible());
        // The control was switched on before the entry was read, and stays on.
        EXPECT_TRUE(b.model->automaticDistanceControl());
        notice->close();
        delete notice;
      }
      delete dialog.data();
    }
    QTest::qWait(100);  // in which no other distance may arrive
    EXPECT_EQ(b.wallDistances(), expected);
  }
}

TEST(TypedDistancesE2e, HostNameAddressCarriesAHeldSlidersDatagrams) {
  // "localhost" is a name, resolved once per connection; the fake listens on its address.
  Bench b(QStringLiteral("localhost"), QHostAddress(QHostAddress::LocalHost));
  ASSERT_TRUE(b.started && b.up());
  kv::ContinuousAxisSlider slider(kv::Axis::y, true, {}, Qt::Vertical, b.stores());
  slider.resize(40, 300);
  slider.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
  QTRY_VERIFY_WITH_TIMEOUT(b.model->fastChannelAvailable() && slider.available(), kWait);
  const auto vertical = [&] {
    QList<double> values;
    for (const auto& d : b.printer.datagrams()) {
      if (d.message && d.message->has_controlvertical()) values << d.message->controlvertical().value();
    }
    return values;
  };
  b.printer.clearRecords();
  QTest::mousePress(&slider, Qt::LeftButton, {}, slider.positionOf(0.5).toPoint());
  // Each tick's datagram arrives before the next tick.
  for (int tick = 1; tick <= 3; ++tick) {
    b.time.advance(100ms);
    QTRY_VERIFY_WITH_TIMEOUT(vertical().size() >= tick, kWait);
  }
  for (double v : vertical()) EXPECT_NEAR(v, 0.5, 0.02);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.positionOf(0.5).toPoint());
  QTRY_COMPARE_WITH_TIMEOUT(b.printer.commandsOf(k5::DeviceMessage::kControlVertical).size(), 1, kWait);
  EXPECT_EQ(b.printer.commandsOf(k5::DeviceMessage::kControlVertical)[0].message.controlvertical().value(), 0.0);
  const auto held = vertical().size();
  b.time.advance(100ms);
  QTRY_COMPARE_WITH_TIMEOUT(vertical().size(), held + 1, kWait);
  EXPECT_EQ(vertical().back(), 0.0) << "the release ends with the zero";
  b.time.advance(100ms);
  b.time.advance(100ms);
  QTest::qWait(100);  // in which a datagram of those ticks, had one gone out, would have arrived
  EXPECT_EQ(vertical().size(), held + 1) << "and nothing after it";
}

TEST(TypedDistancesE2e, HostNameThatDoesNotResolveShowsTheSlidersUnavailable) {
  Bench b(QStringLiteral("no-such-printer.invalid"));
  ASSERT_TRUE(b.started);
  kv::ContinuousAxisSlider slider(kv::Axis::y, true, {}, Qt::Vertical, b.stores());
  slider.resize(40, 300);
  slider.show();
  QTRY_VERIFY_WITH_TIMEOUT(!slider.available(), 30000);
  EXPECT_FALSE(slider.toolTip().isEmpty());
  QTest::mousePress(&slider, Qt::LeftButton, {}, slider.positionOf(0.5).toPoint());
  EXPECT_FALSE(slider.held());
  b.time.advance(100ms);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.positionOf(0.5).toPoint());
  QTest::qWait(100);  // in which a datagram, had one gone out, would have arrived
  EXPECT_TRUE(b.printer.datagrams().isEmpty());
}

}  // namespace
}  // namespace kv::test
