#include "foundation/fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace kv {

QStringList loadApplicationFonts() {
  static QStringList families;
  if (!families.isEmpty()) return families;
  const QDir dir(QStringLiteral(":/assets/fonts"));
  for (const QString& name : dir.entryList(
           {QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
    if (id < 0) continue;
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
  QStringList present;
  for (const QString& family : wanted) {
    if (QFontDatabase::hasFamily(family)) present << family;
  }
  return present;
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
