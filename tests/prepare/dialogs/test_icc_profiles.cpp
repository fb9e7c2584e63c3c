// The ICC profiles in a temporary documents folder: the listing, the current profile of a row,
// delete inside and outside the kind's folder, import with its replace, failure and self cases,
// overlapping reloads, and the colour-management switch. Workers run when the test says.
#include "dialogs/dialog_fixture.h"
#include "pipe_watchdog.h"
#include "support/page_fixture.h"

#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/toggle_switch.h"
#include "prepare/dialogs/icc_dialog.h"
#include "support/text_recorder.h"
#include "support/widget_test_support.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QToolButton>

#include <sys/resource.h>

namespace kv::test {
namespace {

// Runs the profile listing, the dialog, import, delete and the colour-management switch against
// real files in a temporary folder. Listings, and the copies started from the dialog, are queued
// as jobs that a test runs in the order it chooses; their results arrive when events are processed
// and then show in the store, the rows, the failure text or the log. The store is made on first
// use and lists the folder right then, so files meant for the first listing must be in place
// before the dialog is opened. The memory helper turns the process's peak from kilobytes into
// bytes; that peak never falls.
qint64 peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return qint64{usage.ru_maxrss} * 1024;
}

// The tests count on the folder's starting content: sRGB.icc with the text "rgb-profile" for RGB,
// one CMYK profile, and two output profiles of which the first is the chosen one.
class IccTest : public ::testing::Test {
 protected:
  // Members are set up in the order they are declared: the documents path needs the temporary
  // folder of the loaded settings, and the link opener needs the recording opener.
  IccTest() : documents(loaded.dir.path() + "/Documents/korVane"), opener(std::make_shared<RecordingUrlOpener>()) {}

  QString folder(ICCProfileKind kind) const { return iccProfileFolder(documents, kind); }
  ICCProfileStore& store() {
    if (!store_) {
      // Creating the store queues its first listing. Running it here gives the tests a filled
      // store and an empty job queue, which the later job counts rely on.
      store_ = std::make_unique<ICCProfileStore>(documents, runner.runner());
      runner.runAll();
    }
    return *store_;
  }
  // Asking for the services also creates the store and runs its first listing, unless a test has
  // put a store in place itself. The pointers are borrowed from the fixture.
  ICCProfileStores services() {
    ICCProfileStores s;
    s.store = &store();
    s.settings = loaded.settings.get();
    s.picker = &picker;
    s.opener = &links;
    s.navigator = &window.navigator;
    return s;
  }
  // Gives null if no visible dialog has the expected name, so callers check the result before they
  // use it where that matters.
  ICCProfileDialog* openDialog() {
    EXPECT_TRUE(openIccProfileDialog(window.screen.get(), services()));
    return window.dialog<ICCProfileDialog>("iccProfileDialog");
  }
  AppSettings& settings() { return *loaded.settings; }

  LoadedSettings loaded;
  QString documents;
  DialogWindow window;
  ManualRunner runner;
  ScriptedPicker picker;
  std::shared_ptr<RecordingUrlOpener> opener;
  LinkOpener links{opener};
  LogCapture log;
  std::unique_ptr<ICCProfileStore> store_;
};

TEST_F(IccTest, ListingTakesExactEndingsAndReadableFilesAndMakesMissingFolders) {
  const QString rgb = folder(ICCProfileKind::rgb);
  writeFile(rgb + "/b.icm", "icm");
  writeFile(rgb + "/CAPS.ICC", "caps");
  writeFile(rgb + "/notes.txt", "text");
  // A folder whose name ends like a profile: the ending is accepted, but it cannot be read as a
  // file.
  QDir().mkpath(rgb + "/folder.icc");
  // A link to a target that does not exist, another entry with the right ending that cannot be
  // read.
  QFile::link(rgb + "/nowhere", rgb + "/gone.icc");
  QDir(folder(ICCProfileKind::cmyk)).removeRecursively();

  const ICCListing listing = GetICCProfiles(documents);
  ASSERT_FALSE(listing.failure.has_value());
  EXPECT_EQ(listing.profiles.at(ICCProfileKind::rgb), QStringList({rgb + "/b.icm", rgb + "/sRGB.icc"}))
      << "capitals, other endings and unreadable entries are left out";
  EXPECT_TRUE(QFileInfo(folder(ICCProfileKind::cmyk)).isDir()) << "a missing folder is made";
  EXPECT_TRUE(listing.profiles.at(ICCProfileKind::cmyk).isEmpty());
  EXPECT_EQ(listing.profiles.at(ICCProfileKind::output).size(), 2);
  // The two entries with a fitting ending that could not be read are reported; CAPS.ICC and
  // notes.txt fail on their ending and are dropped without a word.
  ASSERT_EQ(listing.skipped.size(), 2);
  EXPECT_TRUE(listing.skipped[0].startsWith("Error loading profile " + rgb + "/folder.icc: "));
  EXPECT_TRUE(listing.skipped[1].startsWith("Error loading profile " + rgb + "/gone.icc: "));

  // Through the store the skipped entries become FINE lines.
  store();
  EXPECT_EQ(log.lines("GetICCProfiles").filter("FINE Error loading profile").size(), 2);
  EXPECT_EQ(store().profiles().at(ICCProfileKind::rgb).size(), 2);
}

TEST_F(IccTest, ListingWithoutTheDocumentsFolderFailsWithoutMakingIt) {
  // The folder "none" does not exist either. A missing kind folder is made, but a missing parent
  // makes the whole listing fail.
  const QString missing = loaded.dir.path() + "/none/korVane";
  const ICCListing listing = GetICCProfiles(missing);
  ASSERT_TRUE(listing.failure.has_value());
  EXPECT_FALSE(QFileInfo::exists(missing)) << "the parent must exist";
}

struct ChoiceCase {
  const char* name;
  QStringList paths;
  QString chosen;
  QStringList offered;
  std::optional<QString> current;
};

TEST(IccChoice, CurrentProfileRules) {
  const std::vector<ChoiceCase> cases = {
      {"chosen in the list",
       {"/d/rgb/a.icc", "/d/rgb/b.icc"},
       "/d/rgb/b.icc",
       {"/d/rgb/a.icc", "/d/rgb/b.icc"},
       QString("/d/rgb/b.icc")},
      {"nothing chosen: the first",
       {"/d/rgb/a.icc", "/d/rgb/b.icc"},
       "",
       {"/d/rgb/a.icc", "/d/rgb/b.icc"},
       QString("/d/rgb/a.icc")},
      {"chosen elsewhere: appended", {"/d/rgb/a.icc"}, "/x/c.icc", {"/d/rgb/a.icc", "/x/c.icc"}, QString("/x/c.icc")},
      {"empty list, chosen: appended", {}, "/x/c.icc", {"/x/c.icc"}, QString("/x/c.icc")},
      {"empty list, nothing chosen", {}, "", {}, std::nullopt},
  };
  for (const ChoiceCase& c : cases) {
    const ICCChoice choice = iccChoice(c.paths, c.chosen);
    EXPECT_EQ(choice.paths, c.offered) << c.name;
    EXPECT_EQ(choice.current, c.current) << c.name;
  }
}

TEST_F(IccTest, DialogSpinsUntilListedThenShowsThreeRowsAndTheirChoices) {
  // Put in place by hand, so the fixture does not run the first listing and the dialog opens while
  // it is still queued.
  store_ = std::make_unique<ICCProfileStore>(documents, runner.runner());
  ICCProfileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->showsSpinner());
  runner.runAll();
  EXPECT_FALSE(dialog->showsSpinner());
  ICCSelector* output = dialog->selector(ICCProfileKind::output);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->dropdown()->comboBox()->count(), 2);
  // The menu shows bare file names, while the settings and the listing use full paths.
  EXPECT_EQ(output->dropdown()->comboBox()->currentText(), "K5_600x720_Bi_V1.icc");
  EXPECT_EQ(output->dropdown()->comboBox()->itemData(1, Qt::ToolTipRole).toString(), "K5_alternative.icc");
  EXPECT_TRUE(output->deleteButton()->isVisible());
  ICCSelector* rgb = dialog->selector(ICCProfileKind::rgb);
  EXPECT_FALSE(rgb->deleteButton()->isVisible()) << "one profile: no delete";
  EXPECT_TRUE(rgb->dropdown()->isVisible());

  // Choosing the other entry stores it and logs it.
  QComboBox* combo = output->dropdown()->comboBox();
  combo->setFocus();
  // Down moves to the second and last entry, and the choice is stored without a further step.
  QTest::keyClick(combo, Qt::Key_Down);
  const QString alternative = folder(ICCProfileKind::output) + "/K5_alternative.icc";
  EXPECT_EQ(settings().iccProfilePath(ICCProfileKind::output), alternative);
  EXPECT_TRUE(log.lines("ICCProfiles").contains("FINE ICCSelector: newValue: " + alternative));

  // Refresh lists again; the folder button hands the documents folder to the URL opener.
  QTest::mouseClick(dialog->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
  // The click merely queues a listing; nothing is read until the job runs.
  EXPECT_EQ(runner.jobs.size(), 1u);
  runner.runAll();
  QTest::mouseClick(dialog->findChild<QToolButton*>("openFolderButton"), Qt::LeftButton);
  ASSERT_EQ(opener->opened.size(), 1);
  EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(documents));
  EXPECT_TRUE(opener->opened[0].isLocalFile());
}

TEST_F(IccTest, TheRowsNameTheirKindAndLineUpTheirDropDowns) {
  ICCProfileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  runner.runAll();
  // Lets the layout settle, since the positions and widths compared below are meaningless before
  // that.
  QCoreApplication::processEvents();
  const std::pair<ICCProfileKind, QString> names[] = {
      {ICCProfileKind::rgb, QStringLiteral("RGB")},
      {ICCProfileKind::cmyk, QStringLiteral("CMYK")},
      {ICCProfileKind::output, AppLocalizations::of(dialog).general_icc_output()},
  };
  for (const auto& [kind, name] : names) {
    EXPECT_EQ(dialog->selector(kind)->findChild<QLabel*>(QStringLiteral("kindName"))->text(), name);
  }
  // The output row can delete, the RGB row cannot: their drop-downs still start at one place.
  ICCSelector* output = dialog->selector(ICCProfileKind::output);
  ICCSelector* rgb = dialog->selector(ICCProfileKind::rgb);
  // The rows must really differ in their delete button, or equal positions would prove nothing
  // about the space kept for it.
  ASSERT_TRUE(output->deleteButton()->isVisible());
  ASSERT_FALSE(rgb->deleteButton()->isVisible());
  ASSERT_TRUE(rgb->dropdown()->isVisible());
  // A position is relative to the widget's own parent, so both are converted to the dialog's
  // coordinates before they are compared.
  EXPECT_EQ(output->dropdown()->mapTo(dialog, QPoint(0, 0)).x(), rgb->dropdown()->mapTo(dialog, QPoint(0, 0)).x());
  EXPECT_EQ(output->dropdown()->width(), rgb->dropdown()->width());
}

TEST_F(IccTest, EmptyKindWithoutChoiceShowsNoDropdownAndWarns) {
  QDir(folder(ICCProfileKind::cmyk)).removeRecursively();
  // Made again at once, so the folder exists and is empty. This has to happen before the dialog is
  // opened, because that runs the first listing.
  QDir().mkpath(folder(ICCProfileKind::cmyk));
  settings().setIccProfilePath(ICCProfileKind::cmyk, QString());
  ICCProfileDialog* dialog = openDialog();
  ICCSelector* cmyk = dialog->selector(ICCProfileKind::cmyk);
  EXPECT_FALSE(cmyk->dropdown()->isVisible());
  EXPECT_FALSE(cmyk->deleteButton()->isVisible());
  EXPECT_TRUE(cmyk->importButton()->isVisible());
  // Logged just by opening the dialog, with no click on the row.
  EXPECT_TRUE(log.lines("ICCProfiles").contains("WARNING ICCSelector: Error finding selected profile: No element, "));
}

TEST_F(IccTest, DeleteInsideTheFolderRemovesTheFileAndChoosesTheFirstLeft) {
  const QString first = folder(ICCProfileKind::output) + "/K5_600x720_Bi_V1.icc";
  const QString second = folder(ICCProfileKind::output) + "/K5_alternative.icc";
  // Choosing the second profile makes the delete remove the current choice, so the choice has to
  // move to the one that is left.
  settings().setIccProfilePath(ICCProfileKind::output, second);
  ICCProfileDialog* dialog = openDialog();
  ICCSelector* row = dialog->selector(ICCProfileKind::output);
  QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
  QDialog* confirm = window.dialog("iccDeleteDialog");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->findChild<QLabel*>("body")->text().contains(second));
  // Cancel keeps the file.
  QTest::mouseClick(confirm->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  EXPECT_TRUE(QFileInfo::exists(second));
  QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
  // Looked up again because the cancelled question is no longer the visible one, and the search
  // returns visible dialogs.
  confirm = window.dialog("iccDeleteDialog");
  QTest::mouseClick(confirm->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  EXPECT_FALSE(QFileInfo::exists(second));
  // The remaining path and the new choice are in place straight after the click, before any job
  // has run.
  EXPECT_EQ(store().profiles().at(ICCProfileKind::output), QStringList({first}));
  EXPECT_EQ(settings().iccProfilePath(ICCProfileKind::output), first);
  EXPECT_TRUE(runner.jobs.empty()) << "a delete edits the list, it does not list again";
  EXPECT_FALSE(row->deleteButton()->isVisible()) << "one profile left";
  EXPECT_TRUE(dialog->failureText().isEmpty());
}

// In a right-to-left window the question keeps the path's leading "/" at its start.
TEST_F(IccTest, TheDeleteQuestionKeepsThePathInOrderRightToLeft) {
  ScopedTheme theme(Brightness::light, Qt::RightToLeft);
  // Set before the dialog opens, so the question is made with the Arabic text.
  window.screen->findChild<AppLocalizationsScope*>()->setLanguage(QStringLiteral("ar"));
  const QString second = folder(ICCProfileKind::output) + "/K5_alternative.icc";
  settings().setIccProfilePath(ICCProfileKind::output, second);
  ICCProfileDialog* dialog = openDialog();
  QTest::mouseClick(dialog->selector(ICCProfileKind::output)->deleteButton(), Qt::LeftButton);
  QDialog* confirm = window.dialog("iccDeleteDialog");
  ASSERT_NE(confirm, nullptr);
  auto* body = confirm->findChild<QLabel*>("body");
  ASSERT_NE(body, nullptr);
  body->setWordWrap(false);  // one line, to read it whole
  body->setLayoutDirection(Qt::RightToLeft);
  // A little wider than the text needs, so that nothing is cut off or wrapped while it is
  // recorded.
  body->resize(body->sizeHint().width() + 40, body->sizeHint().height());
  TextRecorder recorder(body->width() + 10, body->height());
  body->render(&recorder);
  // Compares the text in the order it is drawn. A slash has no direction of its own, so at the
  // start of a path in right-to-left text it can move to the other end: "/x/y.icc" would read
  // "x/y.icc/".
  EXPECT_TRUE(recorder.visual().contains(second)) << recorder.visual().toStdString();
}

TEST_F(IccTest, AChosenProfileOutsideTheFolderIsOfferedButNeverDeleted) {
  const QString outside = loaded.dir.path() + "/elsewhere/mine.icc";
  writeFile(outside, "mine");
  settings().setIccProfilePath(ICCProfileKind::rgb, outside);
  ICCProfileDialog* dialog = openDialog();
  ICCSelector* row = dialog->selector(ICCProfileKind::rgb);
  // The listed sRGB.icc and the profile from elsewhere. Two entries would normally bring up the
  // delete button, so its absence below is due to the location.
  EXPECT_EQ(row->choice().paths.size(), 2);
  EXPECT_EQ(row->dropdown()->comboBox()->currentText(), "mine.icc");
  EXPECT_FALSE(row->deleteButton()->isVisible()) << "only files in the kind's folder are deleted";

  // Even a confirmation opened for it deletes nothing.
  openDeleteIccProfileDialog(ICCProfileKind::rgb, outside, row->choice().paths, services(), row,
                             [dialog](const QString& t) { dialog->reportFailure(t); });
  QTest::mouseClick(window.dialog("iccDeleteDialog")->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  // The delete step checks the location itself and does not rely on the hidden button. The refusal
  // reaches the dialog through the callback passed in above.
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_EQ(settings().iccProfilePath(ICCProfileKind::rgb), outside);
  EXPECT_TRUE(dialog->failureText().startsWith("Could not delete mine.icc: "));
}

TEST_F(IccTest, AFailedDeleteIsReportedAndKeepsListAndChoice) {
  const QString first = folder(ICCProfileKind::output) + "/K5_600x720_Bi_V1.icc";
  ICCProfileDialog* dialog = openDialog();
  // What was listed as a file is now a folder with content: removing it fails.
  QFile::remove(first);
  // Creates the parent folder too, so the profile's old name now belongs to a folder that is not
  // empty.
  writeFile(first + "/inside", "x");
  ICCSelector* row = dialog->selector(ICCProfileKind::output);
  QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
  QTest::mouseClick(window.dialog("iccDeleteDialog")->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
  // The list changes after a successful removal and not before, so both entries are still offered
  // and the choice stays.
  EXPECT_EQ(store().profiles().at(ICCProfileKind::output).size(), 2);
  EXPECT_EQ(settings().iccProfilePath(ICCProfileKind::output), first);
  EXPECT_TRUE(dialog->failureText().startsWith("Could not delete K5_600x720_Bi_V1.icc: "));
  EXPECT_FALSE(log.lines("ICCProfiles").filter("WARNING Could not delete " + first).isEmpty());
}

TEST_F(IccTest, ImportCopiesReplacesASameNamedProfileAndReloads) {
  // Has the name of the profile already in the RGB folder, so the import has to replace that one.
  const QString source = loaded.dir.path() + "/downloads/sRGB.icc";
  writeFile(source, "newer profile");
  ICCProfileDialog* dialog = openDialog();
  // The scripted picker answers within the call, so the copy is already queued when the click
  // returns.
  picker.answer = source;
  QTest::mouseClick(dialog->selector(ICCProfileKind::rgb)->importButton(), Qt::LeftButton);
  ASSERT_EQ(picker.offered.size(), 1u);
  EXPECT_EQ(picker.offered[0], QStringList({"icc", "icm"}));
  ASSERT_EQ(runner.jobs.size(), 1u) << "the copy runs on a worker";
  // Runs the copy and then the pending events. Those bring the result back to the dialog, which is
  // what queues the new listing counted below.
  runner.runFirst();
  const QString target = folder(ICCProfileKind::rgb) + "/sRGB.icc";
  EXPECT_EQ(readFile(target), "newer profile");
  EXPECT_TRUE(log.lines("ICCProfilesLoader").contains("FINE Copied ICC profile from " + source + " to " + target));
  EXPECT_EQ(runner.jobs.size(), 1u) << "then the store lists again";
  runner.runAll();
  // Lists the folder itself and not the store, so a leftover file with another ending would show
  // up too.
  EXPECT_EQ(QDir(folder(ICCProfileKind::rgb)).entryList(QDir::Files), QStringList({"sRGB.icc"}))
      << "no copy left beside it";
}

TEST_F(IccTest, AFailedCopyKeepsTheOldProfileIsReportedAndDoesNotReload) {
  const QString source = loaded.dir.path() + "/downloads/sRGB.icc";
  QDir().mkpath(loaded.dir.path() + "/downloads");
  // The picked file is a link to nothing: it has a name and a fitting ending, but opening it
  // fails.
  QFile::link(loaded.dir.path() + "/downloads/missing", source);
  ICCProfileDialog* dialog = openDialog();
  picker.answer = source;
  QTest::mouseClick(dialog->selector(ICCProfileKind::rgb)->importButton(), Qt::LeftButton);
  runner.runFirst();
  // The old profile must not be removed or emptied until the new content has been read, otherwise
  // a failed import would lose it.
  EXPECT_EQ(readFile(folder(ICCProfileKind::rgb) + "/sRGB.icc"), "rgb-profile");
  EXPECT_TRUE(runner.jobs.empty()) << "no reload after a failed copy";
  EXPECT_TRUE(dialog->failureText().startsWith("Could not import sRGB.icc: "));
}

TEST_F(IccTest, ImportingAProfileOntoItselfChangesNothing) {
  const QString target = folder(ICCProfileKind::rgb) + "/sRGB.icc";
  ICCProfileDialog* dialog = openDialog();
  picker.answer = target;
  QTest::mouseClick(dialog->selector(ICCProfileKind::rgb)->importButton(), Qt::LeftButton);
  runner.runAll();
  // Source and target are the same file here. Clearing the target before reading the source would
  // destroy the profile.
  EXPECT_EQ(readFile(target), "rgb-profile");
  EXPECT_TRUE(dialog->failureText().isEmpty());
  EXPECT_TRUE(log.lines("ICCProfilesLoader").filter("Copied").isEmpty());
}

TEST_F(IccTest, APickerThatRefusesTheFilterIsAskedAgainWithoutAndACancelReloads) {
  ICCProfileDialog* dialog = openDialog();
  picker.refuseFilter = true;
  // The second request, without extensions, is answered with no file, which counts as a cancel.
  picker.answer.reset();
  QTest::mouseClick(dialog->selector(ICCProfileKind::cmyk)->importButton(), Qt::LeftButton);
  // The refusal arrives as an exception from the first request; it must be caught and lead to a
  // second request with an empty list of extensions.
  ASSERT_EQ(picker.offered.size(), 2u);
  EXPECT_EQ(picker.offered[0], QStringList({"icc", "icm"}));
  EXPECT_TRUE(picker.offered[1].isEmpty());
  EXPECT_TRUE(log.lines("ICCProfilesLoader").contains("WARNING No file selected"));
  EXPECT_EQ(runner.jobs.size(), 1u) << "a cancel lists again too";
}

// A named pipe in a profile folder or chosen for import: both answer at once (a watchdog ends a
// wait on the pipe, so the test fails instead of hanging), the pipe is left out of the listing
// with its reason, and nothing is copied.
TEST_F(IccTest, APipeIsNeitherListedNorImportedAndNothingWaitsOnIt) {
  const QString listed = folder(ICCProfileKind::rgb) + "/pipe.icc";
  const QString chosen = loaded.dir.path() + "/downloads/pipe.icm";
  QDir().mkpath(loaded.dir.path() + "/downloads");
  ASSERT_TRUE(makeNamedPipe(listed));
  ASSERT_TRUE(makeNamedPipe(chosen));
  // Opening a pipe for reading normally waits until someone opens it for writing. The watchdog has
  // to stand before the first listing, or a wait there would never end.
  const PipeWatchdog watchdog({listed, chosen});

  QElapsedTimer timer;
  timer.start();
  const ICCListing listing = GetICCProfiles(documents);
  EXPECT_LT(timer.elapsed(), 1000) << "the listing waited on the pipe";
  EXPECT_EQ(listing.profiles.at(ICCProfileKind::rgb), QStringList({folder(ICCProfileKind::rgb) + "/sRGB.icc"}));
  EXPECT_TRUE(listing.skipped.contains("Error loading profile " + listed + ": not a regular file (a named pipe)"))
      << listing.skipped.join('\n').toStdString();

  timer.restart();
  // Called directly, so the copy runs on this thread and the timer measures it whole.
  const ICCImportResult imported = copyIccProfile(documents, ICCProfileKind::rgb, chosen);
  EXPECT_LT(timer.elapsed(), 1000) << "the import waited on the pipe";
  EXPECT_FALSE(imported.copied);
  EXPECT_EQ(imported.failure, QString("not a regular file (a named pipe)"));
  EXPECT_FALSE(QFileInfo::exists(folder(ICCProfileKind::rgb) + "/pipe.icm"));
  // The time limit alone could miss a short wait that the watchdog ended; this shows that no
  // reader had to be freed.
  EXPECT_FALSE(watchdog.unblockedAReader());
}

// A file far larger than any profile, in a folder or chosen for import, is refused by its size at
// once and never read (sparse files: they take no room on the disk, but their size once read).
TEST_F(IccTest, AFileLargerThanAnyProfileIsRefusedUnread) {
  // 100 times 1048576 is 104857600 bytes, well above the limit of 67108864, which is 64 times
  // 1048576.
  constexpr qint64 kHuge = qint64{100} << 20;
  const QString listed = folder(ICCProfileKind::output) + "/huge.icc";
  const QString chosen = loaded.dir.path() + "/downloads/huge.icm";
  for (const QString& path : {listed, chosen}) {
    writeFile(path, "");
    // Growing an empty file sets its size without writing any data.
    ASSERT_TRUE(QFile::resize(path, kHuge));
  }
  const QString tooLarge = "Too large for an ICC profile: 104857600 bytes (at most 67108864)";
  // Taken before either call. As the peak never falls, memory used for a moment and freed again
  // still shows in the difference.
  const qint64 before = peakResidentBytes();

  QElapsedTimer timer;
  timer.start();
  const ICCListing listing = GetICCProfiles(documents);
  EXPECT_FALSE(listing.profiles.at(ICCProfileKind::output).contains(listed));
  EXPECT_TRUE(listing.skipped.contains("Error loading profile " + listed + ": " + tooLarge))
      << listing.skipped.join('\n').toStdString();
  const ICCImportResult imported = copyIccProfile(documents, ICCProfileKind::cmyk, chosen);
  // The timer was not restarted, so the second covers the listing and the import together.
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_FALSE(imported.copied);
  EXPECT_EQ(imported.failure, tooLarge);
  EXPECT_FALSE(QFileInfo::exists(folder(ICCProfileKind::cmyk) + "/huge.icm"));
  // A quarter of the file, 26214400 bytes, leaves room for ordinary allocations but not for the
  // content of the file.
  EXPECT_LT(peakResidentBytes() - before, kHuge / 4) << "the file was read";

  // A profile of the largest size taken is still listed and imported.
  ASSERT_TRUE(QFile::resize(chosen, kMaxIccProfileBytes));
  EXPECT_TRUE(copyIccProfile(documents, ICCProfileKind::cmyk, chosen).copied);
}

TEST_F(IccTest, OfOverlappingReloadsTheNewestWins) {
  const QString added = folder(ICCProfileKind::cmyk) + "/added.icc";
  // The older listing completes first and is passed over.
  store().reload();
  // Two jobs are now waiting, the older one at the front. A reload does not replace one that is
  // already queued.
  store().reload();
  runner.runFirst();
  EXPECT_EQ(store().profiles().at(ICCProfileKind::cmyk).size(), 1);
  writeFile(added, "added");
  // The newer listing sees the file written just before, because the folder is read when the job
  // runs and not when the reload is asked for.
  runner.runFirst();
  EXPECT_TRUE(store().profiles().at(ICCProfileKind::cmyk).contains(added));

  // The older listing completes last and changes nothing.
  store().reload();
  store().reload();
  // Takes the newer job from the back of the queue, so the older one is still waiting when its
  // successor is done.
  runner.runLast();
  EXPECT_TRUE(store().profiles().at(ICCProfileKind::cmyk).contains(added));
  QFile::remove(added);
  // The older job reads the folder after the file has gone. Its result would lack the entry, so an
  // entry that is still there proves the result was dropped.
  runner.runFirst();
  EXPECT_TRUE(store().profiles().at(ICCProfileKind::cmyk).contains(added)) << "a late old listing is dropped";
  // Loading ends with the newest reload; a dropped older one must not leave the store waiting.
  EXPECT_FALSE(store().loading());
}

class IccSwitchTest : public IccTest {
 protected:
  // The switch belongs to the window's screen, which deletes it, so the tests keep a plain
  // pointer.
  ApplyIccSwitch* makeSwitch() {
    auto* s = new ApplyIccSwitch({&settings(), &selection, &window.navigator}, window.screen.get());
    s->show();
    return s;
  }
  TestSelection selection;
};

TEST_F(IccSwitchTest, OffAsksAndCancelKeepsItOnConfirmTurnsItOffOnIsAtOnce) {
  ApplyIccSwitch* sw = makeSwitch();
  ASSERT_TRUE(sw->toggle()->isChecked());
  QTest::mouseClick(sw->toggle(), Qt::LeftButton);
  QDialog* ask = window.dialog("iccDisableDialog");
  ASSERT_NE(ask, nullptr);
  // The click opens the question and does not move the switch; its state follows the setting,
  // which changes on confirmation.
  EXPECT_TRUE(sw->toggle()->isChecked()) << "on until confirmed";
  QTest::mouseClick(ask->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  EXPECT_TRUE(settings().applyICCProfiles());
  EXPECT_TRUE(sw->toggle()->isChecked());

  QTest::mouseClick(sw->toggle(), Qt::LeftButton);
  QTest::mouseClick(window.dialog("iccDisableDialog")->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
  EXPECT_FALSE(settings().applyICCProfiles());
  EXPECT_FALSE(sw->toggle()->isChecked());
  // The confirmed choice must reach the stored preferences and not just the settings in memory.
  EXPECT_EQ(loaded.prefs->values.value("applyICCProfiles").toBool(), false);

  QTest::mouseClick(sw->toggle(), Qt::LeftButton);
  EXPECT_TRUE(settings().applyICCProfiles()) << "on needs no question";
  EXPECT_EQ(window.dialog("iccDisableDialog"), nullptr);
}

TEST_F(IccSwitchTest, DisabledWhileAPrinterFileIsSelected) {
  ApplyIccSwitch* sw = makeSwitch();
  EXPECT_TRUE(sw->toggle()->isEnabled());
  // The selection signals its change, and a switch that is already shown has to react to it.
  selection.selectFile("a.b.korvane");
  EXPECT_FALSE(sw->toggle()->isEnabled());
  // A click on the disabled switch must have no effect at all: no question opens and the setting
  // stays on.
  QTest::mouseClick(sw->toggle(), Qt::LeftButton);
  EXPECT_EQ(window.dialog("iccDisableDialog"), nullptr);
  EXPECT_TRUE(settings().applyICCProfiles());
  selection.clearSelection();
  EXPECT_TRUE(sw->toggle()->isEnabled());
}

}  // namespace
}  // namespace kv::test
