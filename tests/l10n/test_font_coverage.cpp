// Every text of every locale, and every language name of the language menu, is drawn with glyphs
// of the fonts the application resolves: never the missing-glyph box.
#include "foundation/fonts.h"
#include "foundation/theme.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {
namespace {

// The missing-glyph boxes of `text` drawn with `font` and its fallbacks, with the font that drew them.
QString missingGlyphs(QString text, const QFont& font) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
  layout.endLayout();
  QString missing;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    int boxes = 0;
    for (quint32 glyph : run.glyphIndexes()) boxes += glyph == 0 ? 1 : 0;
    if (boxes > 0)
      missing += QStringLiteral("%1 box(es) in %2 for \"%3\" ").arg(boxes).arg(run.rawFont().familyName(), text);
  }
  return missing;
}

// The fonts the screens use: each theme's family at the weights of its text styles.
std::vector<std::pair<std::string, QFont>> appFonts() {
  std::vector<std::pair<std::string, QFont>> fonts;
  for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
    const std::string name = theme.fontFamily().isEmpty() ? "dark" : "light";
    for (TextRole role : {TextRole::bodyMedium, TextRole::bodySmall, TextRole::titleLarge, TextRole::headlineSmall}) {
      const QFont font = theme.font(role);
      fonts.emplace_back(name + " weight " + std::to_string(font.weight()), font);
    }
  }
  return fonts;
}

class FontCoverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadApplicationFonts(); }
};

TEST_F(FontCoverage, EveryShippedBarlowWeightIsRegisteredAndDrawsLatinExt) {
  loadApplicationFonts();
  const QStringList styles = QFontDatabase::styles(QStringLiteral("Barlow"));
  for (const char* style : {"Light", "Regular", "Medium", "SemiBold", "Bold"}) {
    EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style << ": " << styles.join(',').toStdString();
  }
  // Czech and Polish letters come from Barlow itself, not from a fallback.
  for (int weight : {300, 400, 500}) {
    QFont font(QStringLiteral("Barlow"));
    font.setWeight(static_cast<QFont::Weight>(weight));
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), "Barlow");
    EXPECT_EQ(raw.weight(), weight);
    for (QChar c : QStringLiteral("ČšřŮěŁąźİğ"))
      EXPECT_TRUE(raw.supportsCharacter(c)) << weight << " " << static_cast<int>(c.unicode());
  }
}

TEST_F(FontCoverage, NoTextOfAnyLocaleDrawsAMissingGlyph) {
  const auto fonts = appFonts();
  for (const QString& code : l10n::supportedLanguageCodes()) {
    const auto texts = lookupAppLocalizations(code);
    ASSERT_NE(texts, nullptr);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const auto key = static_cast<AppLocalizations::Key>(i);
      for (const auto& [name, font] : fonts) {
        const QString missing = missingGlyphs(texts->text(key), font);
        EXPECT_TRUE(missing.isEmpty()) << code.toStdString() << " " << AppLocalizations::keyName(key).toStdString()
                                       << " " << name << ": " << missing.toStdString();
        if (!missing.isEmpty()) break;
      }
    }
  }
}

TEST_F(FontCoverage, EveryLanguageNameOfTheMenuIsDrawn) {
  for (const auto& [code, name] : supportedLanguages()) {
    for (const auto& [fontName, font] : appFonts()) {
      const QString missing = missingGlyphs(name, font);
      EXPECT_TRUE(missing.isEmpty()) << code.toStdString() << " " << fontName << ": " << missing.toStdString();
    }
  }
}

}  // namespace
}  // namespace kv::test
