// The preview info bar over the print-file step and the two dialogs its info button opens,
// driven by typing and clicks.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "support/languages.h"
#include "prepare/page/file_intake.h"
#include "prepare/info/preview_info_bar.h"
#include "support/recording_printer_model.h"
#include "support/widget_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace kv::test {
namespace {

// A selection held in memory. Every change goes through select(), which stores the id before it
// emits, so a slot that reads selectedFileId() during the signal gets the new value.
class InfoSelection : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return id; }
  void clearSelection() override { select(std::nullopt); }
  void selectFile(const QString& file) override { select(file); }
  void select(std::optional<QString> file) {
    id = std::move(file);
    emit selectionChanged();
  }
  std::optional<QString> id;
};

// A file whose paired values differ, 1000 x 750 and 300 x 600, so that a swapped pair shows up in
// the texts. The inks add up to 1.5e9, shown as 1.5 ml; the fifth ink and the ICC fields stay
// unset until a test fills them.
k5::filesystem::FileInfo fileInfo(const std::string& id, const std::string& name) {
  k5::filesystem::FileInfo f;
  f.set_fileid(id);
  f.set_filename(name);
  f.set_printwidth(1000);
  f.set_printheight(750);
  f.set_hdpi(300);
  f.set_vdpi(600);
  f.set_processingtime(1706625255);
  f.set_filesize(1200000);
  f.set_engineversion("3.1.4");
  f.mutable_inkestimate()->set_cyan(1000000000);
  f.mutable_inkestimate()->set_magenta(500000000);
  f.mutable_inkestimate()->set_yellow(0);
  f.mutable_inkestimate()->set_key(0);
  return f;
}

class InfoBarTest : public ::testing::Test {
 protected:
  InfoBarTest() {
    settings.setLocale(QStringLiteral("en"));
    printer.set(true, QString("2.1.19"));
  }
  PreviewInfoBarStores stores() { return {&state, &settings, &printer, &selection, &host.navigator}; }
  // The host screen is shown as well, because a child of a hidden window reports itself as not
  // visible whatever the bar decides. The screen is the bar's parent and owns it unless a test
  // deletes it first.
  PreviewInfoBar* bar() {
    auto* b = new PreviewInfoBar(stores(), host.screen.get());
    host.screen->show();
    return b;
  }
  // Replaces the printer's whole file system, so a file missing from the call counts as deleted.
  // Both maps are keyed by file id, and a repeated id within one list keeps the later file.
  void report(std::vector<k5::filesystem::FileInfo> files, std::vector<k5::filesystem::FileInfo> uploads = {}) {
    k5::filesystem::Filesystem fs;
    fs.set_mounted(true);
    for (auto& f : files) (*fs.mutable_files())[f.fileid()] = f;
    for (auto& f : uploads) (*fs.mutable_uploadfiles())[f.fileid()] = f;
    printer.reportFilesystem(fs);
  }

  DialogHost host;
  AppSettings settings;
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  RecordingPrinterModel printer;
  InfoSelection selection;
};

TEST_F(InfoBarTest, WithNoImageAndNoFileItShowsNothing) {
  PreviewInfoBar* b = bar();
  EXPECT_EQ(b->shown(), PreviewInfoBar::Shown::nothing);
  EXPECT_FALSE(b->isVisible());
  state.setNaturalWidth(1000);
  EXPECT_EQ(b->shown(), PreviewInfoBar::Shown::nothing) << "a width alone shows nothing";
}

TEST_F(InfoBarTest, TheSizeTextFollowsTheUnitAndTheCustomSize) {
  PreviewInfoBar* b = bar();
  state.setNaturalWidth(1000);
  state.setNaturalHeight(500);
  // Only the width gets a custom size, so the text has to combine it with the natural height: the
  // fallback is decided for each axis. In inches that is 1200 / 25.4 = 47.24 and 500 / 25.4 =
  // 19.69.
  state.setCustomWidth(1200);
  struct Case {
    Unit unit;
    const char* text;
  };
  // Whole centimetres appear without a decimal here, \"120\" and not \"120.0\", unlike in the
  // fields of the size dialog.
  for (const Case& c : {Case{Unit::mm, "1,200 x 500 mm"}, Case{Unit::cm, "120 x 50 cm"},
                        Case{Unit::fractInch, "47.24 x 19.69 \""}, Case{Unit::deimalInch, "47.24 x 19.69 \""}}) {
    settings.setUnit(c.unit);
    EXPECT_EQ(b->shown(), PreviewInfoBar::Shown::image);
    EXPECT_EQ(b->sizeLabel()->text(), c.text);
  }
  EXPECT_TRUE(b->isVisible());
}

TEST_F(InfoBarTest, TheNameFieldAndTheStoreStayInStepAndTypingKeepsTheCursor) {
  PreviewInfoBar* b = bar();
  state.setNaturalWidth(100);
  state.setNaturalHeight(100);
  state.setImageName(QString("photo"));
  QLineEdit* field = b->nameField();
  EXPECT_EQ(field->text(), "photo");
  field->setFocus();
  // Home and two steps right put the cursor at 2, so the two letters land inside \"photo\" and
  // leave it at 4. Typing at the end could not show a cursor that had moved.
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Right);
  QTest::keyClick(field, Qt::Key_Right);
  QTest::keyClicks(field, "XY");
  EXPECT_EQ(state.imageName(), QString("phXYoto")) << "every change sets the store's name";
  EXPECT_EQ(field->text(), "phXYoto");
  // Each key sets the store's name, and the store reports it back to the field. Calling
  // QLineEdit::setText() for that echo would put the cursor at the end, at 7, and the second
  // letter would land there.
  EXPECT_EQ(field->cursorPosition(), 4) << "the name coming back leaves the cursor where the user typed";
  state.setImageName(QString("new image"));
  EXPECT_EQ(field->text(), "new image") << "a new image replaces the text";
  state.setImageName(std::nullopt);
  EXPECT_EQ(field->text(), "");
}

TEST_F(InfoBarTest, TheInfoButtonOpensTheImageInfoWithItsTexts) {
  PreviewInfoBar* b = bar();
  state.setNaturalWidth(1000);
  state.setNaturalHeight(500);
  QTest::mouseClick(b->findChild<QToolButton*>("previewInfoButton"), Qt::LeftButton);
  auto* dialog = host.lastDialog<ImageInfoDialog>();
  ASSERT_NE(dialog, nullptr);
  // No name is set yet, so the title falls back to a fixed text.
  EXPECT_EQ(dialog->titleText(), "image name");
  EXPECT_EQ(dialog->contentText(), "Size: 1,000 x 500 mm");
  state.setImageName(QString("<b>wall</b>"));
  EXPECT_EQ(dialog->titleText(), "image name") << "the dialog holds what it was opened with";
  // The first dialog is closed before the second click, so that the lookup returns the one opened
  // with the new name.
  host.closeAll();
  QTest::mouseClick(b->findChild<QToolButton*>("previewInfoButton"), Qt::LeftButton);
  dialog = host.lastDialog<ImageInfoDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText(), "<b>wall</b>");
  // A name is user text and may contain tags. Under automatic format detection a QLabel would
  // render this one as bold instead of showing it as written.
  EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->textFormat(), Qt::PlainText);
}

TEST_F(InfoBarTest, ASelectedPrinterFileShowsItsSummaryWithICCStruckWhenUnused) {
  PreviewInfoBar* b = bar();
  // An image size is set as well, so the test shows that a selected printer file takes precedence
  // over the image.
  state.setNaturalWidth(1000);
  state.setNaturalHeight(500);
  auto plain = fileInfo("p1", "plain.korVane");
  auto profiled = fileInfo("p2", "profiled.korVane");
  profiled.set_iccprofileused(true);
  // One file is in storage and the other among the uploads, so both maps are searched for the
  // selected id.
  report({plain}, {profiled});
  selection.select(QString("p1"));
  EXPECT_EQ(b->shown(), PreviewInfoBar::Shown::printerFile);
  EXPECT_EQ(b->summaryLabel()->text(), bidi::leftToRight("1,000x750 mm | 300x600 dpi | "));
  EXPECT_TRUE(b->iccLabel()->font().strikeOut());
  EXPECT_EQ(b->dateLabel()->text(), " | " + bidi::leftToRight(formatProcessingTime(1706625255, "en")));
  selection.select(QString("p2"));
  EXPECT_FALSE(b->iccLabel()->font().strikeOut());
  selection.select(QString("gone"));
  // The bar does not fall back to the image here, although its size is still in the store: a
  // selection that cannot be resolved shows nothing.
  EXPECT_EQ(b->shown(), PreviewInfoBar::Shown::nothing) << "a selected id the printer does not list";
}

TEST_F(InfoBarTest, AnIdInBothMapsResolvesToTheUpload) {
  // The same id stands in both maps under different names, so the name tells which map was used.
  report({fileInfo("same", "storage.korVane")}, {fileInfo("same", "upload.korVane")});
  const auto found = printerFileById(printer, "same");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "upload.korVane");
  printer.reportFilesystem(std::nullopt);
  // Without a reported file system the lookup gives no file, even for an id that was found a
  // moment before.
  EXPECT_FALSE(printerFileById(printer, "same"));
}

TEST(ProcessingTime, AnOutOfRangeTimeShowsADash) {
  EXPECT_EQ(formatProcessingTime(std::numeric_limits<quint64>::max(), "en"), "–");
  // This value is far below the 64-bit maximum on the line above, so the dash comes from a limit
  // on the displayable time and not only from integer overflow.
  EXPECT_EQ(formatProcessingTime(253402300800ULL, "en"), "–");
  const QString shown = formatProcessingTime(1706625255, "en");
  EXPECT_TRUE(shown.contains("2024")) << shown.toStdString() << ": the full year";
}

TEST(FileTitles, TheLastExtensionGoes) {
  // Only the part after the last dot goes, so \"poster.final\" keeps its inner dot. A name without
  // a dot stays whole, and one whose only dot comes first becomes empty.
  EXPECT_EQ(withoutLastExtension("poster.final.korVane"), "poster.final");
  EXPECT_EQ(withoutLastExtension("plain"), "plain");
  EXPECT_EQ(withoutLastExtension(".hidden"), "");
  // A line break in the name must not stop the cut, as it would in a pattern whose \".\" does not
  // match line breaks.
  EXPECT_EQ(withoutLastExtension("line\nbreak.korvane"), "line\nbreak");
}

TEST_F(InfoBarTest, TheDetailsListTheFileAndFollowItWhileOpen) {
  PreviewInfoBar* b = bar();
  auto poster = fileInfo("p1", "poster.final.korVane");
  report({}, {poster});
  selection.select(QString("p1"));
  QTest::mouseClick(b->fileRowInfoButton(), Qt::LeftButton);
  auto* details = host.lastDialog<PrintFileDetails>();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->titleText(), "poster.final");
  const QStringList lines = details->lines();
  // QStringList::value() gives an empty string for an index past the end, so a list that is too
  // short fails the comparison instead of stopping the run.
  EXPECT_EQ(lines.value(0), "Size: 1,000x750 mm");
  EXPECT_EQ(lines.value(1), "Resolution: 300x600 dpi");
  // The sum is 1e9 + 5e8 + 0 + 0 = 1.5e9, or 1.5 ml.
  EXPECT_EQ(lines.value(2), "Total ink: 1.5 ml") << "cyan, magenta, yellow and key, without the fifth";
  EXPECT_FALSE(lines.contains("Input ICC:")) << "no profile table without profiles";
  EXPECT_TRUE(lines.contains("poster.final.korVane"));
  EXPECT_TRUE(lines.contains("3.1.4"));
  EXPECT_TRUE(lines.contains(formatByteSize(1200000)));

  poster.set_iccprofileused(true);
  poster.set_iccinputprofile("<i>in</i>.icc");
  poster.set_iccoutputprofile("out.icc");
  // The same id is reported with new content while the dialog is open. The checks below call
  // lines() again, since the list taken earlier is a copy with the old state.
  report({}, {poster});
  EXPECT_TRUE(details->lines().contains("Input ICC:")) << "it follows the file system while open";
  EXPECT_TRUE(details->lines().contains("<i>in</i>.icc"));
  for (const QLabel* label : details->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // The selection still holds \"p1\" but no file has that id any more, so the open dialog has to
  // empty itself instead of keeping the last content.
  report({}, {});
  EXPECT_EQ(details->titleText(), "No file selected") << "the file was deleted";
  EXPECT_TRUE(details->lines().isEmpty());
}

// Every label of the details is followed by ":" at once, alike in each of the fourteen languages
// (also "Taille: " in French); the value follows after a blank where it shares the line.
TEST_F(InfoBarTest, TheDetailsLabelsTakeTheSameColonInEveryLanguage) {
  auto poster = fileInfo("p1", "poster.korVane");
  // The flag alone brings the ICC rows: no profile names are set here, yet both labels are
  // expected below.
  poster.set_iccprofileused(true);
  report({}, {poster});
  selection.select(QString("p1"));
  auto* scope = host.screen->findChild<AppLocalizationsScope*>();
  ASSERT_NE(scope, nullptr);
  inEveryLanguage(*scope, settings, [&](const QString& code) {
    // Built anew inside the callback, so that its labels and the expected texts come from the same
    // language.
    PrintFileDetails details(stores(), host.screen.get());
    const AppLocalizations& t = AppLocalizations::of(&details);
    const QStringList lines = details.lines();
    const auto colon = [&](const QString& label) { return label + u':'; };
    EXPECT_TRUE(lines.value(0).startsWith(colon(t.general_size()) + u' ')) << lines.value(0).toStdString();
    EXPECT_TRUE(lines.value(1).startsWith(colon(t.print_step_selectImage_details_resolution()) + u' '));
    for (const QString& label :
         {t.general_icc_input(), t.general_icc_output(), t.print_step_selectImage_details_date(), t.general_file_size(),
          t.print_step_selectImage_details_fileName(), t.general_engine_version()}) {
      // These labels are whole entries of the list, with the value in an entry of its own. Size,
      // resolution and total ink share their entry with the value and are therefore checked by
      // their beginning.
      EXPECT_TRUE(lines.contains(colon(label))) << colon(label).toStdString();
    }
    // The ink line is searched for by its start rather than by a fixed index, so its place in the
    // list is left open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
      return line.startsWith(colon(t.print_step_selectImage_details_total_ink()) + u' ');
    }));
    // The size with the locale's groups, the resolution in plain digits, the ink with its "."
    // in every language.
    const QString size = formatSizePair(formatLength(Unit::mm, code, 1000, false, true),
                                        formatLength(Unit::mm, code, 750, false, true), Unit::mm, SizeJoin::tight);
    EXPECT_TRUE(lines.value(0).endsWith(u' ' + size)) << lines.value(0).toStdString();
    EXPECT_TRUE(lines.value(1).endsWith(QStringLiteral(" 300x600 dpi"))) << lines.value(1).toStdString();
    EXPECT_TRUE(lines.contains(colon(t.print_step_selectImage_details_total_ink()) + QStringLiteral(" 1.5 ml")));
  });
}

TEST_F(InfoBarTest, DetailsOfADeletedFileSayNoFileSelected) {
  report({}, {});
  // An id is selected that the printer does not list, so the dialog starts without a file, where
  // the earlier test loses its file while open.
  selection.select(QString("just deleted"));
  PrintFileDetails details(stores(), host.screen.get());
  EXPECT_FALSE(details.showsFile());
  EXPECT_EQ(details.titleText(), "No file selected");
}

// The details stand whole, ink amounts included, in a narrow window and a wide one: the dialog
// takes the room its content needs rather than scrolling it.
TEST_F(InfoBarTest, TheDetailsShowTheInkAmountsWholeWithoutScrollingSideways) {
  for (const QSize window : {QSize(640, 900), QSize(1280, 900)}) {
    SCOPED_TRACE(window.width());
    host.screen->resize(window);
    PreviewInfoBar* b = bar();
    auto poster = fileInfo("p1", "poster.final.korVane");
    // The fifth ink, which fileInfo() leaves unset, is added so that the details have the most ink
    // content to fit.
    poster.mutable_inkestimate()->set_fifth(20000000);
    report({}, {poster});
    selection.select(QString("p1"));
    QTest::mouseClick(b->fileRowInfoButton(), Qt::LeftButton);
    auto* details = host.lastDialog<PrintFileDetails>();
    ASSERT_NE(details, nullptr);
    // The scroll bars and label positions below mean something only after the layouts have
    // settled.
    ASSERT_TRUE(waitForLayouts(details));
    auto* scroll = details->findChild<QScrollArea*>("detailsScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
        << scroll->horizontalScrollBar()->maximum() << " px more than " << scroll->viewport()->width();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the window has room for the whole list";
    for (QLabel* amount : details->findChildren<QLabel*>("inkAmount")) {
      // The label's rectangle is moved into the viewport's coordinates, so a part scrolled out or
      // cut at the edge makes contains() fail.
      const QRect shown = QRect(amount->mapTo(scroll->viewport(), QPoint()), amount->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << amount->text().toStdString();
      // A label can lie wholly inside the viewport and still clip its own text, so its width is
      // also compared with what the text needs.
      EXPECT_GE(amount->width(), amount->fontMetrics().horizontalAdvance(amount->text()))
          << amount->text().toStdString();
    }
    host.closeAll();
    // The bar would otherwise stay on the shared screen, and the next window size would be tested
    // with two bars.
    delete b;
  }
}

}  // namespace
}  // namespace kv::test
