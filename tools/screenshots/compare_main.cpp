// Compares the PNG files of one folder with those of the same name in another:
// kv-image-compare [--tolerance N] EXPECTED_DIR ACTUAL_DIR. Exits 1 when one differs or is
// missing, 2 on bad arguments.
#include "image_compare.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Takes the picture names from ACTUAL_DIR, loads each from both folders and settles on one result
// text per name; an empty text means the pair matched. Any other text is printed and counted, and
// that count decides the exit code.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Compares the PNG files of ACTUAL_DIR with those in EXPECTED_DIR."));
  parser.addHelpOption();
  const QCommandLineOption tolerance("tolerance", "Largest channel difference taken as equal (0..255).", "n", "0");
  parser.addOption(tolerance);
  parser.addPositionalArgument("expected", "The folder of the expected pictures.");
  parser.addPositionalArgument("actual", "The folder of the pictures to compare.");
  // Ends the process itself on --help or an unknown option, so the checks below see only parsed
  // arguments.
  parser.process(app);
  const QStringList dirs = parser.positionalArguments();
  bool ok = false;
  // toInt gives 0 for text such as "abc"; ok tells that from a real 0.
  const int tol = parser.value(tolerance).toInt(&ok);
  if (dirs.size() != 2 || !ok || tol < 0 || tol > 255) {
    std::fprintf(stderr, "usage: kv-image-compare [--tolerance N] EXPECTED_DIR ACTUAL_DIR\n");
    return 2;
  }
  const QDir expected(dirs[0]), actual(dirs[1]);
  const QStringList files = actual.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  // An empty folder fails, so a run that produced no pictures cannot pass as equal.
  if (files.isEmpty()) {
    std::fprintf(stderr, "kv-image-compare: no PNG files in %s\n", qPrintable(dirs[1]));
    return 1;
  }
  int differing = 0;
  for (const QString& file : files) {
    const QImage want(expected.filePath(file)), got(actual.filePath(file));
    QString result;
    // A file that cannot be loaded gives a null image. The expected side is tested first, so it is
    // the one named when both fail.
    if (want.isNull()) {
      result = QStringLiteral("missing or unreadable in ") + dirs[0];
    } else if (got.isNull()) {
      result = QStringLiteral("unreadable");
    } else {
      const kv::gallery::ImageDifference d = kv::gallery::compareImages(want, got, tol);
      if (!d.same()) result = d.describe();
    }
    if (!result.isEmpty()) {
      ++differing;
      std::printf("%s: %s\n", qPrintable(file), qPrintable(result));
    }
  }
  std::printf("%lld pictures compared, %d differ\n", static_cast<long long>(files.size()), differing);
  return differing == 0 ? 0 : 1;
}
