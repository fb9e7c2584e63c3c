// Runs the fake printer by hand:
//   fake-printer --address 127.0.0.7 [--ws-port 9002] [--udp-port 9003] [--firmware 2.1.21]
//                [--refuse] [--stall-handshake] [--silent] [--http-port 80] [--files-dir <folder>]
//                [--http-status N] [--http-stall] [--http-close-mid-body] [--http-slow-read]
//                [--preview-no-length]
// Every command, datagram and HTTP request received is printed. Lines on standard input switch
// faults: silent on|off, freeze on|off, refuse on|off, stall on|off, close, garbage, text <words>,
//   oversized <bytes>, print CREATED|LOADING|PRINTING|PAUSED|DONE|NONE,
//   http status N|off, http stall on|off, http close on|off, http slow on|off,
//   http nolength on|off, quit
#include "fake_printer.h"

#include "printer/protocol/enums.h"
#include "printer/protocol/text_form.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

#include <iostream>
#include <optional>

namespace {

// One stream, created on first use, is shared by the whole program. It buffers, so callers flush
// after each message; otherwise a reader on a pipe would see the lines late.
QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

// Runs one command and prints "ok", or a message when the command, print state or HTTP switch is
// unknown. A blank line does nothing, and quit prints nothing.
void runLine(kvfake::FakePrinter& printer, const QString& line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return;
  const QString& verb = words[0];
  // Only the word off switches a fault off: "silent", "silent on" and "silent yes" all switch it
  // on. value(1) gives an empty string when there is no second word, where words[1] would be out
  // of range.
  const bool on = words.value(1) != QStringLiteral("off");
  if (verb == QStringLiteral("silent")) {
    printer.setSilent(on);
  } else if (verb == QStringLiteral("freeze")) {
    printer.setFrozen(on);
  } else if (verb == QStringLiteral("refuse")) {
    printer.setRefuseConnections(on);
  } else if (verb == QStringLiteral("stall")) {
    printer.setStallHandshake(on);
  } else if (verb == QStringLiteral("close")) {
    printer.closeConnections();
  } else if (verb == QStringLiteral("garbage")) {
    printer.sendGarbage();
  } else if (verb == QStringLiteral("text")) {
    // The split dropped empty parts, so runs of spaces become one: "text a   b" sends "a b".
    printer.sendText(words.mid(1).join(QLatin1Char(' ')));
  } else if (verb == QStringLiteral("oversized")) {
    // A missing word or one that is no number reads as 0, and the lower bound turns that and
    // negative sizes into 1 byte.
    printer.sendOversized(std::max<qsizetype>(1, words.value(1).toLongLong()));
  } else if (verb == QStringLiteral("print")) {
    k5::printjob::PrintjobState state{};
    // The names have to match exactly, capitals included; an unknown one leaves the simulated job
    // as it was.
    if (!k5::printjob::PrintjobState_Parse(words.value(1).toStdString(), &state)) {
      out() << "unknown print state\n";
      out().flush();
      return;
    }
    printer.sendPrintUpdate(state);
  } else if (verb == QStringLiteral("http")) {
    kvfake::FakeHttp::Faults& faults = printer.http().faults;
    const QString what = words.value(1);
    const bool set = words.value(2) != QStringLiteral("off");
    if (what == QStringLiteral("status")) {
      bool ok = false;
      const int status = words.value(2).toInt(&ok);
      // Whatever is not a number from 100 to 599 clears the fault: 503 sets it, while off, a
      // missing word, 42 and 700 all remove it.
      faults.status = ok && status >= 100 && status <= 599 ? std::optional<int>(status) : std::nullopt;
    } else if (what == QStringLiteral("stall")) {
      faults.stall = set;
    } else if (what == QStringLiteral("close")) {
      faults.closeMidBody = set;
    } else if (what == QStringLiteral("slow")) {
      faults.slowRead = set;
    } else if (what == QStringLiteral("nolength")) {
      faults.previewNoLength = set;
    } else {
      out() << "unknown http switch: " << what << "\n";
      out().flush();
      return;
    }
  } else if (verb == QStringLiteral("quit")) {
    // The event loop ends after the current input has been handled, so lines that arrived together
    // with quit still run.
    QCoreApplication::quit();
    return;
  } else {
    out() << "unknown command: " << verb << "\n";
    out().flush();
    return;
  }
  out() << "ok\n";
  out().flush();
}

// What the command line asks for: the printer's options and the faults it starts with.
struct Settings {
  kvfake::FakePrinter::Options options;
  QString firmware;
  bool refuse = false;
  bool stallHandshake = false;
  bool silent = false;
  std::optional<int> httpStatus;
  bool httpStall = false;
  bool httpCloseMidBody = false;
  bool httpSlowRead = false;
  bool previewNoLength = false;
};

// The settings, or none after the message for a value that cannot be used (exit status 2).
// --help and unknown options end the program as the parser does.
std::optional<Settings> parseOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A stand-in printer on a loopback address."));
  parser.addHelpOption();
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Loopback address to bind (127.0.0.N)."),
                                   QStringLiteral("address"));
  const QCommandLineOption wsPort(QStringLiteral("ws-port"), QStringLiteral("WebSocket port."), QStringLiteral("port"),
                                  QStringLiteral("9002"));
  const QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("UDP port."), QStringLiteral("port"),
                                   QStringLiteral("9003"));
  const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware version reported."),
                                    QStringLiteral("version"), QStringLiteral("2.1.21"));
  const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Refuse connections."));
  const QCommandLineOption stall(QStringLiteral("stall-handshake"), QStringLiteral("Never answer the handshake."));
  const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Send nothing."));
  // This default differs from the 0 in FakePrinter::Options. On many Unix systems a port below
  // 1024 needs extra rights; with 0 the system picks a free one.
  const QCommandLineOption httpPort(QStringLiteral("http-port"), QStringLiteral("HTTP port (0: the system chooses)."),
                                    QStringLiteral("port"), QStringLiteral("80"));
  const QCommandLineOption filesDir(QStringLiteral("files-dir"), QStringLiteral("Folder of the uploaded files."),
                                    QStringLiteral("folder"));
  const QCommandLineOption httpStatus(QStringLiteral("http-status"), QStringLiteral("Answer uploads with this status."),
                                      QStringLiteral("status"));
  const QCommandLineOption httpStall(QStringLiteral("http-stall"), QStringLiteral("Never answer HTTP requests."));
  const QCommandLineOption httpClose(QStringLiteral("http-close-mid-body"),
                                     QStringLiteral("Close uploads in the middle of the body."));
  const QCommandLineOption httpSlow(QStringLiteral("http-slow-read"), QStringLiteral("Read upload bodies slowly."));
  const QCommandLineOption noLength(QStringLiteral("preview-no-length"),
                                    QStringLiteral("Send previews without a Content-Length."));
  const QCommandLineOption referenced(QStringLiteral("referenced-after"),
                                      QStringLiteral("Report INIT_REF_DONE this many ms into an initialization."),
                                      QStringLiteral("ms"));
  parser.addOptions({address, wsPort, udpPort, firmware, refuse, stall, silent, httpPort, filesDir, httpStatus,
                     httpStall, httpClose, httpSlow, noLength, referenced});
  parser.process(app);

  if (!parser.isSet(address)) {
    std::cerr << "fake-printer: --address 127.0.0.N is required\n";
    return std::nullopt;
  }
  // toUShort() returns 0 on failure, and 0 is also a valid request for a port the system chooses,
  // so only the flags tell the two apart: 70000 gives 0 with the flag false.
  bool wsOk = false;
  bool udpOk = false;
  bool httpOk = false;
  Settings settings;
  kvfake::FakePrinter::Options& options = settings.options;
  // Text that is no address gives a null QHostAddress. It passes here and is refused by
  // FakePrinter::start() as not loopback, so the exit status is then 1, not 2.
  options.address = QHostAddress(parser.value(address));
  options.webSocketPort = static_cast<quint16>(parser.value(wsPort).toUShort(&wsOk));
  options.udpPort = static_cast<quint16>(parser.value(udpPort).toUShort(&udpOk));
  options.httpPort = static_cast<quint16>(parser.value(httpPort).toUShort(&httpOk));
  options.filesDirectory = parser.value(filesDir);
  if (!wsOk || !udpOk || !httpOk) {
    std::cerr << "fake-printer: a port is not a number from 0 to 65535\n";
    return std::nullopt;
  }
  // Not given differs from 0: without the option no INIT_REF_DONE step is planned, while 0 plans
  // it with no delay.
  if (parser.isSet(referenced)) {
    bool ok = false;
    const int ms = parser.value(referenced).toInt(&ok);
    if (!ok || ms < 0) {
      std::cerr << "fake-printer: --referenced-after needs a number of milliseconds, 0 or more\n";
      return std::nullopt;
    }
    options.referencedAfter = kv::sim::Milliseconds(ms);
  }
  settings.firmware = parser.value(firmware);
  settings.refuse = parser.isSet(refuse);
  settings.stallHandshake = parser.isSet(stall);
  settings.silent = parser.isSet(silent);
  if (parser.isSet(httpStatus)) settings.httpStatus = parser.value(httpStatus).toInt();
  settings.httpStall = parser.isSet(httpStall);
  settings.httpCloseMidBody = parser.isSet(httpClose);
  settings.httpSlowRead = parser.isSet(httpSlow);
  settings.previewNoLength = parser.isSet(noLength);
  return settings;
}

// Starts serving and switches on the faults asked for; false after the message when it cannot.
bool start(kvfake::FakePrinter& printer, const Settings& settings) {
  // Set before serving begins, so the first device information already carries this version.
  printer.setFirmwareVersion(settings.firmware);
  QString error;
  if (!printer.start(&error)) {
    std::cerr << "fake-printer: " << error.toStdString() << "\n";
    return false;
  }
  // These follow start() because start() opens the listener, which would undo an earlier refusal.
  // No connection slips through in between: new ones are handled in the event loop, which is not
  // running yet.
  printer.setRefuseConnections(settings.refuse);
  printer.setStallHandshake(settings.stallHandshake);
  printer.setSilent(settings.silent);
  kvfake::FakeHttp::Faults& faults = printer.http().faults;
  if (settings.httpStatus) faults.status = settings.httpStatus;
  faults.stall = settings.httpStall;
  faults.closeMidBody = settings.httpCloseMidBody;
  faults.slowRead = settings.httpSlowRead;
  faults.previewNoLength = settings.previewNoLength;
  // The ports come from the printer, not from the settings, so a port asked for as 0 is shown as
  // the number the system chose.
  out() << "fake printer on " << printer.address().toString() << ", WebSocket port " << printer.webSocketPort()
        << ", UDP port " << printer.udpPort() << ", HTTP port " << printer.httpPort() << ", files in "
        << printer.filesDirectory() << "\n";
  out().flush();
  return true;
}

// Prints every command, datagram, HTTP request and connection the printer sees.
void printTraffic(kvfake::FakePrinter& printer) {
  // The printer appends the command before it emits, and the slot runs inside the emit, so back()
  // is the command just received. The same holds for datagrams below.
  QObject::connect(&printer, &kvfake::FakePrinter::commandReceived, &printer, [&printer] {
    const auto& command = printer.commands().back();
    if (command.message.has_keepalive()) return;
    out() << command.atMs << " ms ws#" << command.connection << ": "
          << QString::fromStdString(kv::protocol::messageText(command.message)) << "\n";
    out().flush();
  });
  QObject::connect(&printer, &kvfake::FakePrinter::datagramReceived, &printer, [&printer] {
    const auto& datagram = printer.datagrams().back();
    out() << datagram.atMs << " ms udp: "
          << (datagram.message ? QString::fromStdString(kv::protocol::messageText(*datagram.message))
                               : QStringLiteral("(not a DeviceMessage)"))
          << "\n";
    out().flush();
  });
  QObject::connect(&printer.http(), &kvfake::FakeHttp::requestFinished, &printer, [&printer] {
    const auto& request = printer.http().requests().back();
    out() << printer.elapsedMs() << " ms http: " << request.method << ' ' << request.target << " -> " << request.status
          << " (" << request.bodyReceived << " bytes"
          << (request.partFileName.isEmpty() ? QString() : QStringLiteral(", part ") + request.partFileName)
          << (request.note.isEmpty() ? QString() : QStringLiteral(", ") + request.note) << ")\n";
    out().flush();
  });
  QObject::connect(&printer, &kvfake::FakePrinter::connectionOpened, &printer, [] {
    out() << "connection opened\n";
    out().flush();
  });
  QObject::connect(&printer, &kvfake::FakePrinter::connectionClosed, &printer, [] {
    out() << "connection closed\n";
    out().flush();
  });
}

// Runs each line of standard input as a command; at the end of input the printer keeps serving.
class CommandInput {
 public:
  // The notifier reports input through the event loop, so reading needs no thread and commands run
  // between network events, not in the middle of one.
  explicit CommandInput(kvfake::FakePrinter& printer) : input_(STDIN_FILENO, QSocketNotifier::Read) {
    QObject::connect(&input_, &QSocketNotifier::activated, &printer, [this, &printer] { readLines(printer); });
  }

 private:
  void readLines(kvfake::FakePrinter& printer) {
    char buffer[512];
    // The notifier watches the descriptor itself, so it is read directly: a buffered stream could
    // hold lines back that no later activation would announce.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      // At end of input the descriptor stays readable, so an enabled notifier would fire again and
      // again. A last line without a newline is not run.
      input_.setEnabled(false);
      return;
    }
    pending_.append(buffer, static_cast<qsizetype>(got));
    // If pending_ holds "silent on", a newline and "clo", the first pass runs "silent on" and
    // removes 10 bytes; "clo" stays until the rest of its line arrives.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
      // Decoding waits for a whole line, so a multi-byte character split between two reads stays
      // intact. Trimming also removes a carriage return before the newline.
      runLine(printer, QString::fromLocal8Bit(pending_.left(end)).trimmed());
      pending_.remove(0, end + 1);
    }
  }

  QSocketNotifier input_;
  QByteArray pending_;
};

// Serves until a "quit" line; the exit status of the event loop.
int run(const Settings& settings) {
  // Declared before the input, so it is destroyed after it: the notifier's slot refers to both.
  kvfake::FakePrinter printer(settings.options);
  if (!start(printer, settings)) return 1;
  printTraffic(printer);
  CommandInput input(printer);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before the parser reads the arguments and before sockets, timers or notifiers are
  // used.
  QCoreApplication app(argc, argv);
  const std::optional<Settings> settings = parseOptions(app);
  // Exit status 2 means unusable options; 1, from run(), means a printer that could not start.
  if (!settings) return 2;
  return run(*settings);
}
