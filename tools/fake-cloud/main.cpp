// Runs the fake cloud service by hand:
//   fake-cloud [--address 127.0.0.1] [--port 8470] [--firmware 2.1.20] [--app 99.0.0]
//              [--owner-icon ID=image.png]...
// Serves the firmware and the app artifact in all three channels with downloads of its own, and
// prints every request. Point the application at it with the preference artifactServiceUrl.
#include "fake_cloud.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// Builds a FakeCloud from the command line, fills it and serves until the event loop ends. The
// server is started first; then the links returned by addDownload() are put into the artifact
// records, the same two links for all three channels. Owner icons are read from disk once, during
// this setup, so a later change to an image file has no effect on a running server. A failed start
// or an unreadable icon ends the program with exit code 1 before the event loop runs.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A stand-in for the maker's cloud service on loopback."));
  parser.addHelpOption();
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Loopback address."),
                                   QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port."), QStringLiteral("port"),
                                QStringLiteral("8470"));
  const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware version offered."),
                                    QStringLiteral("version"), QStringLiteral("2.1.20"));
  const QCommandLineOption appVersion(QStringLiteral("app"), QStringLiteral("App version offered."),
                                      QStringLiteral("version"), QStringLiteral("99.0.0"));
  const QCommandLineOption ownerIcon(QStringLiteral("owner-icon"), QStringLiteral("An owner id and its image file."),
                                     QStringLiteral("id=file"));
  parser.addOptions({address, port, firmware, appVersion, ownerIcon});
  parser.process(app);

  QTextStream out(stdout);
  kvfake::FakeCloud cloud{QHostAddress(parser.value(address))};
  QString error;
  // Text that is not a number turns into 0 here, and start() takes port 0 as a request for any
  // free port, so the address printed further down is the one to use.
  if (!cloud.start(static_cast<quint16>(parser.value(port).toUInt()), &error)) {
    out << "cannot start: " << error << "\n";
    return 1;
  }
  const QString fw = parser.value(firmware);
  const QString ozu = parser.value(appVersion);
  // Slow enough to watch the progress.
  kvfake::CloudResponse slow;
  // The 200000 byte app download goes out as 24 pieces of 8192 bytes and a last one of 3392, so
  // its 24 pauses of 20 ms stretch it to about half a second.
  slow.chunkBytes = 8192;
  slow.chunkDelayMs = 20;
  const QUrl fwLink =
      cloud.addDownload(QStringLiteral("update.kvupdate"), kvfake::makeUpdateFile(fw, QByteArray(400000, 'u')), slow);
  const QUrl appLink = cloud.addDownload(QStringLiteral("ozu.dmg"), QByteArray(200000, 'd'), slow);
  for (const QString& channel : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Release")}) {
    cloud.setArtifact(
        QStringLiteral("korVaneOS_kvupdate"), channel, fw, fwLink.toString(),
        QStringLiteral("## Firmware %1\n\n- Faster homing\n- [Notes](https://example.com/notes)").arg(fw));
    cloud.setArtifact(QStringLiteral("App_macos"), channel, ozu, appLink.toString(),
                      QStringLiteral("- Sharper previews"));
  }
  for (const QString& entry : parser.values(ownerIcon)) {
    // The first '=' splits the entry, so a file path may itself contain one. Without any '=' the
    // index is -1, and with an empty id it is 0; both are refused before the file is opened.
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    QFile file(entry.mid(eq + 1));
    if (eq <= 0 || !file.open(QIODevice::ReadOnly)) {
      out << "cannot read owner icon: " << entry << "\n";
      return 1;
    }
    cloud.setOwnerIcon(entry.left(eq),
                       kvfake::CloudResponse{.body = file.readAll().toBase64(), .contentType = "text/plain"});
  }
  // The handler keeps a reference to the stream, which is declared before the cloud and therefore
  // outlives it. Each line is flushed because the event loop may otherwise leave it in the buffer
  // for a long time.
  QObject::connect(&cloud, &kvfake::FakeCloud::requestReceived, &app, [&out](const kvfake::CloudRequest& request) {
    out << request.method << ' ' << request.target << "\n";
    out.flush();
  });
  out << "fake cloud at " << cloud.baseUrl().toString() << "\n";
  out.flush();
  return app.exec();
}
