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

}  // namespace kv
