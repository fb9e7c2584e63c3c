// Renders the screenshot gallery: kv-screenshots --out DIR [--shots a,b] [--themes light,dark]
// [--locales en,ar] [--sizes wide,narrow] [--check [--rules contrast,cut]] [--list]
#include "gallery.h"

#include "foundation/platform/guarded_application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {
// The offscreen platform reports every window feature it lacks; those lines say nothing here.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "warning: " : "", qPrintable(message));
}
}  // namespace

int main(int argc, char** argv) {
  // Times of day in one zone wherever the gallery runs.
  qputenv("TZ", "UTC");
  // An offscreen screen larger than the widest window, so popups open where they would.
  QTemporaryDir screens;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    if (config.open(QIODevice::WriteOnly)) {
      config.write(R"({"screens": [{"name": "gallery", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      config.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
  }
  qInstallMessageHandler(quietMessages);
  kv::platform::GuardedApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("korVane"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders every screen and dialog into PNG files."));
  parser.addHelpOption();
  const QCommandLineOption out({"o", "out"}, "Output folder.", "dir", "screenshots");
  const QCommandLineOption shots("shots", "Comma-separated shot names (default: all).", "names");
  const QCommandLineOption themes("themes", "light,dark", "names");
  const QCommandLineOption locales("locales", "Comma-separated locale codes (default: all fourteen).", "codes");
  const QCommandLineOption sizes("sizes", "wide,narrow", "names");
  const QCommandLineOption check("check", "Fail on blank shots and on text below the contrast minimum.");
  const QCommandLineOption rules(
      "rules",
      "With --check: contrast,scroll,cut,direction,indicator,selected,small,tab,room,wide,padding (default: all).",
      "names");
  const QCommandLineOption list("list", "List the shots and exit.");
  parser.addOptions({out, shots, themes, locales, sizes, check, rules, list});
  parser.process(app);

  if (parser.isSet(list)) {
    for (const kv::gallery::Shot& shot : kv::gallery::shots()) {
      std::printf("%-28s %s\n", qPrintable(shot.name), qPrintable(shot.reach));
    }
    return 0;
  }
  kv::gallery::Options options;
  options.outDir = parser.value(out);
  auto listOf = [&](const QCommandLineOption& o) { return parser.value(o).split(',', Qt::SkipEmptyParts); };
  options.shots = listOf(shots);
  if (parser.isSet(themes)) options.themes = listOf(themes);
  if (parser.isSet(locales)) options.locales = listOf(locales);
  options.sizes = listOf(sizes);
  options.check = parser.isSet(check);
  options.rules = listOf(rules);
  static const QStringList knownRules{"contrast", "scroll", "cut",  "direction", "indicator", "selected", "small",
                                      "tab",      "room",   "wide", "padding",   "wrap",      "covered"};
  for (const QString& rule : options.rules) {
    if (!knownRules.contains(rule)) {
      std::fprintf(stderr, "kv-screenshots: no rule named %s\n", qPrintable(rule));
      return 2;
    }
  }
  for (const QString& name : options.shots) {
    bool known = false;
    for (const auto& shot : kv::gallery::shots()) known = known || shot.name == name;
    if (!known) {
      std::fprintf(stderr, "kv-screenshots: no shot named %s\n", qPrintable(name));
      return 2;
    }
  }

  kv::gallery::Gallery gallery;
  QString error;
  if (!gallery.start(&error)) {
    std::fprintf(stderr, "kv-screenshots: the application did not start: %s\n", qPrintable(error));
    return 1;
  }
  int failed = 0;
  QList<kv::gallery::Rendered> rendered;
  try {
    rendered = gallery.render(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kv-screenshots: rendering stopped: %s\n", e.what());
    return 1;
  }
  for (const auto& r : rendered) {
    for (const QString& problem : r.problems) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(r.file), qPrintable(problem));
    }
    if (!r.problems.isEmpty()) ++failed;
  }
  std::printf("%lld shots in %s (%s), %d with problems\n", static_cast<long long>(rendered.size()),
              qPrintable(options.outDir), qPrintable(kv::gallery::indexFileName(options)), failed);
  return options.check && failed > 0 ? 1 : 0;
}
