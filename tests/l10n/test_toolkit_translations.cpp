// The toolkit's own texts (standard buttons, file dialogs) in the application's language.
#include "l10n/locale_choice.h"
#include "l10n/toolkit_translations.h"

#include "print_qstring.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <memory>

namespace kv::test {
namespace {

using namespace kv::l10n;

// Builds a new box on each call, so the text comes from the translators installed at that moment.
// It may carry the mnemonic's ampersand, which callers strip before comparing.
QString cancelText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

QString fileNameLabel() {
  QFileDialog dialog;
  // The label is a child widget of Qt's own dialog, so a native dialog would leave nothing to
  // find.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  // A missing label gives an empty string, which fails the comparison with "Dateiname:" instead of
  // crashing.
  return label ? label->text().remove(u'&') : QString();
}

TEST(ToolkitTranslations, GermanButtonsAndFileDialogs) {
  QString englishCancel = cancelText();
  // Read before any translator is installed, as the baseline for the check after the block.
  const QString englishFileName = fileNameLabel();
  ASSERT_EQ(englishCancel.remove(u'&'), "Cancel");
  {
    ToolkitTranslations translations(QStringLiteral("de"));
    EXPECT_TRUE(translations.installed());
    EXPECT_EQ(cancelText().remove(u'&'), "Abbrechen");
    EXPECT_EQ(fileNameLabel(), "Dateiname:");
    // The same object is switched to English and back, which must take out its catalogue and then
    // install it again.
    translations.setLanguage(QStringLiteral("en"));
    EXPECT_FALSE(translations.installed());
    EXPECT_EQ(cancelText().remove(u'&'), "Cancel");
    translations.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(cancelText().remove(u'&'), "Abbrechen");
  }
  // Gone with its owner.
  EXPECT_EQ(cancelText().remove(u'&'), "Cancel");
  EXPECT_EQ(fileNameLabel(), englishFileName);
}

// Every translated language has the toolkit's catalogue, and its Cancel is not the English one.
TEST(ToolkitTranslations, EveryTranslatedLanguageHasItsCatalogue) {
  for (const QString& code : supportedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    ToolkitTranslations translations(code);
    // These two install no catalogue, so the toolkit's built-in English stays.
    if (code == u"en" || code == u"gsw") {
      EXPECT_FALSE(translations.installed());
      EXPECT_EQ(cancelText().remove(u'&'), "Cancel");
      continue;
    }
    EXPECT_TRUE(translations.installed()) << "no catalogue in " << toolkitTranslationsFolder().toStdString();
    EXPECT_NE(cancelText().remove(u'&'), "Cancel");
  }
}

TEST(ToolkitTranslations, PortugueseIsPortugals) {
  // A bare "pt" means Brazil to QLocale, so Portugal has to be chosen explicitly. "iw" is the old
  // code for Hebrew, and "sv" falls back to English.
  EXPECT_EQ(toolkitLocaleFor(QStringLiteral("pt")).territory(), QLocale::Portugal);
  EXPECT_EQ(toolkitLocaleFor(QStringLiteral("iw")).language(), QLocale::Hebrew);
  EXPECT_EQ(toolkitLocaleFor(QStringLiteral("sv")).language(), QLocale::English);
}

}  // namespace
}  // namespace kv::test
