#include "foundation/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <optional>

namespace kv {

namespace {

// The families present, looked up once: every themed font goes through here (a step bar measures
// its titles at each printer event), and each look-up asks the system's font configuration.
// Dropped whenever fonts are added, so a face installed later still counts.
std::optional<QStringList>& presentFallbacks() {
  static std::optional<QStringList> present;
  return present;
}

void watchFontDatabase() {
  static bool watching = false;
  if (watching || !qGuiApp) return;
  watching = true;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { presentFallbacks().reset(); });
}

}  // namespace

QStringList loadApplicationFonts() {
  static QStringList families;
  if (!families.isEmpty()) return families;
  const QDir dir(QStringLiteral(":/assets/fonts"));
  for (const QString& name : dir.entryList(
           {QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
    if (id < 0) continue;
    presentFallbacks().reset();
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (!families.contains(family)) families << family;
    }
  }
  return families;
}

QStringList fallbackFamilies() {
  static const QStringList wanted{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                                  QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Sans CJK JP"),
                                  QStringLiteral("Noto Sans CJK KR")};
  watchFontDatabase();
  std::optional<QStringList>& present = presentFallbacks();
  if (!present) {
    present.emplace();
    for (const QString& family : wanted) {
      if (QFontDatabase::hasFamily(family)) *present << family;
    }
  }
  return *present;
}

QFont appFont(const QString& family) {
  QFont font;
  QStringList families = fallbackFamilies();
  if (!family.isEmpty()) {
    families.prepend(family);
  } else if (families.isEmpty()) {
    families << QFont().defaultFamily();
  }
  font.setFamilies(families);
  return font;
}

}  // namespace kv
