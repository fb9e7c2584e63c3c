// The build-time generator refuses faulty text tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// SetUp writes one sound table for each of these 13 codes and one for English, 14 in all. "sv"
// must stay out of the list, because the unknown-table row counts on it being foreign.
const QStringList kTranslated = {"ar", "cs", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "pl", "pt", "tr"};

// c_num declares total before count while its text uses count first, so the accessor's parameter
// order can be told from the order in the text. The expected strings of
// WritesTypedAccessorsForSoundTables, kKeyCount = 3 among them, depend on this table.
const char* kEnglish = R"({
  "a_text": "Plain",
  "b_msg": "Hello {name}",
  "@b_msg": {"placeholders": {"name": {"type": "String"}}},
  "c_num": "{count} of {total}",
  "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}
}
)";
// Shared by all translations. It has no "@" entries, which the generator accepts in English alone,
// and it swaps the numbers of c_num: a translation may place its arguments in its own order.
const char* kTranslation = R"({
  "a_text": "Schlicht",
  "b_msg": "Hallo {name}",
  "c_num": "{total}: {count}"
}
)";

struct GeneratorRun {
  // Stays -1 when the process does not finish or does not exit normally, so such a run matches
  // neither the expected 0 nor the expected 1.
  int exitCode = -1;
  QString errors;
  QString outputDir;
};

class Generator : public ::testing::Test {
 protected:
  // gtest calls this before each test and RefusesFaultyTables calls it again for each row, so it
  // has to work on a filled directory: mkpath accepts an existing path and write truncates. Files
  // of other names stay.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    tables_ = dir_.filePath("tables");
    ASSERT_TRUE(QDir().mkpath(tables_));
    write("en", kEnglish);
    for (const QString& code : kTranslated) write(code, kTranslation);
  }

  // A failed ASSERT leaves this helper, not the calling test. The file is flushed and closed at
  // the end of the scope, so a generator started afterwards reads the whole table.
  void write(const QString& code, const QByteArray& text) {
    QFile file(tables_ + "/" + code + ".json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  GeneratorRun run() {
    GeneratorRun result;
    result.outputDir = dir_.filePath("out");
    QProcess process;
    // QStringLiteral needs both macros to be string literals. The arguments go as a list with no
    // shell between, so blanks in the temporary path need no quoting.
    process.start(QStringLiteral(KV_PYTHON),
                  {QStringLiteral(KV_L10N_GENERATOR), "--tables", tables_, "--output", result.outputDir});
    // False after 60 seconds or when the process could not start; the result then keeps -1 and an
    // empty error text.
    if (!process.waitForFinished(60000)) return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
  }

  // gtest makes a new fixture object per test, so tests share no files; the rows of
  // RefusesFaultyTables do share this directory.
  QTemporaryDir dir_;
  QString tables_;
};

TEST_F(Generator, WritesTypedAccessorsForSoundTables) {
  const GeneratorRun result = run();
  ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
  QFile header(result.outputDir + "/app_localizations.h");
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(header.readAll());
  EXPECT_TRUE(text.contains("QString a_text() const;"));
  EXPECT_TRUE(text.contains("QString b_msg(const QString& name) const;"));
  // Arguments in the declared order, which need not be the order of the English text.
  EXPECT_TRUE(text.contains("QString c_num(qint64 total, qint64 count) const;"));
  EXPECT_TRUE(text.contains("kKeyCount = 3;"));
  QFile source(result.outputDir + "/app_localizations.cpp");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString code = QString::fromUtf8(source.readAll());
  // The key text is the name, the arguments in the order of the English text, then the English
  // text from its first placeholder to its last. "{count} of {total}" keeps its "of", while "Hello
  // {name}" loses "Hello" and gives "[name]" twice.
  EXPECT_TRUE(code.contains("\"c_num [count] [total] [count] of [total]\""));
  EXPECT_TRUE(code.contains("\"b_msg [name] [name]\""));
}

struct Fault {
  const char* name;
  const char* code;        // the table to replace
  const char* table;       // its new text; nullptr removes the table
  const char* message;     // part of the error
};

const Fault kFaults[] = {
    {"missing key", "de", R"({"a_text": "x", "b_msg": "{name}"})", "missing keys \"c_num\""},
    {"extra key", "fr", R"({"a_text": "x", "b_msg": "{name}", "c_num": "{count}{total}", "d_new": "y"})",
     "\"d_new\" is not a message key"},
    {"duplicate key in a translation", "es",
     R"({"a_text": "x", "a_text": "y", "b_msg": "{name}", "c_num": "{count}{total}"})", "duplicate key \"a_text\""},
    {"duplicate key in English", "en",
     R"({"a_text": "Plain", "b_msg": "Hello {name}", "@b_msg": {"placeholders": {"name": {"type": "String"}}},
         "c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}},
         "b_msg": "Again {name}"})",
     "duplicate key \"b_msg\""},
    {"duplicate argument", "en",
     R"({"a_text": "Plain", "b_msg": "Hello {name}",
         "@b_msg": {"placeholders": {"name": {"type": "String"}, "name": {"type": "int"}}},
         "c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}})",
     "duplicate key \"name\""},
    {"undeclared placeholder in a translation", "it",
     R"({"a_text": "x", "b_msg": "{name} {nome}", "c_num": "{count}{total}"})", "{nome}, which is not a declared argument"},
    {"placeholder in a plain text", "ja", R"({"a_text": "{name}", "b_msg": "{name}", "c_num": "{count}{total}"})",
     "\"a_text\" uses the placeholder {name}"},
    {"declared argument missing from a translation", "ko",
     R"({"a_text": "x", "b_msg": "{name}", "c_num": "{count}"})", "\"c_num\" lacks the declared argument {total}"},
    {"declared argument missing from English", "en",
     R"({"a_text": "Plain", "b_msg": "Hello", "@b_msg": {"placeholders": {"name": {"type": "String"}}},
         "c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}})",
     "\"b_msg\" lacks the declared argument {name}"},
    {"English placeholder without declaration", "en",
     R"({"a_text": "Plain", "b_msg": "Hello {name}",
         "c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}})",
     "{name}, which is not a declared argument"},
    {"declaration not after its message", "en",
     R"({"a_text": "Plain", "b_msg": "Hello {name}", "c_num": "{count}{total}",
         "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}},
         "@b_msg": {"placeholders": {"name": {"type": "String"}}}})",
     "must directly follow \"b_msg\""},
    {"unknown argument type", "en",
     R"({"a_text": "Plain", "b_msg": "Hello {name}", "@b_msg": {"placeholders": {"name": {"type": "double"}}},
         "c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}})",
     "needs a type"},
    {"declaration in a translation", "nl",
     R"({"a_text": "x", "b_msg": "{name}", "@b_msg": {"placeholders": {"name": {"type": "String"}}}, "c_num": "{count}{total}"})",
     "declared in the English table only"},
    {"empty text", "pl", R"({"a_text": "", "b_msg": "{name}", "c_num": "{count}{total}"})", "\"a_text\" has an empty text"},
    {"text that is not a text", "pt", R"({"a_text": 3, "b_msg": "{name}", "c_num": "{count}{total}"})",
     "\"a_text\" must map to a text"},
    {"control character", "tr", "{\"a_text\": \"a\\u0007b\", \"b_msg\": \"{name}\", \"c_num\": \"{count}{total}\"}",
     "control character U+0007"},
    {"broken JSON", "cs", R"({"a_text": "x", )", "not valid JSON"},
    {"not an object", "he", R"(["a_text"])", "must be one JSON object"},
    {"missing table", "ar", nullptr, "the table of this locale is missing"},
    {"unknown table", "sv", R"({"a_text": "x", "b_msg": "{name}", "c_num": "{count}{total}"})",
     "not the table of a supported locale"},
    {"key that is no name", "en", R"({"a-text": "Plain"})", "\"a-text\" cannot be a message key"},
};

TEST_F(Generator, RefusesFaultyTables) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    SetUp();  // the sound tables again
    // SetUp does not overwrite this file, so the unknown table would otherwise remain for the rows
    // after it. A missing file is no error here.
    QFile::remove(tables_ + "/sv.json");
    if (fault.table == nullptr) {
      // Were the removal to fail unnoticed, the sound table would remain and the row would test
      // nothing.
      ASSERT_TRUE(QFile::remove(tables_ + "/" + fault.code + ".json"));
    } else {
      write(fault.code, fault.table);
    }
    const GeneratorRun result = run();
    // Python also exits with 1 on an uncaught exception, so the message below is needed to show
    // that the intended check refused the table.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(QString::fromUtf8(fault.message))) << result.errors.toStdString();
  }
}

}  // namespace
