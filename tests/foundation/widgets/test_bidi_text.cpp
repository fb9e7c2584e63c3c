// Mixed-direction labels in Arabic and Hebrew: what a label draws, read left to right by the
// positions of its glyph runs, keeps ".korVane", "6°C", "-208 mm" and "5 GHz" in their order.
#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/layout_margins.h"
#include "prepare/page/print_file_list.h"
#include "printing/machine/machine_view.h"
#include "printing/machine/vertical_limits.h"
#include "printing/options/print_options_page.h"
#include "printing/progress/running_job_card.h"
#include "settings/pages/motion_pages.h"
#include "settings/pages/settings_frame.h"
#include "settings/settings_fixture.h"
#include "support/machine_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "prepare/info/preview_info_bar.h"
#include "prepare/info/print_file_info.h"
#include "prepare/page/file_intake.h"
#include "prepare/store/prepare_state.h"
#include "support/recording_printer_model.h"
#include "support/text_recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {
namespace {

QString drawnLeftToRight(QWidget& widget) {
  widget.resize(1100, 60);
  TextRecorder recorder(1200);
  {
    // As the window paints: in its direction.
    QPainter painter(&recorder);
    painter.setLayoutDirection(widget.layoutDirection());
    widget.render(&painter);
  }
  return recorder.visual();
}

struct Case {
  const char* what;
  QString text;     // as the label holds it
  QString reading;  // what must stand in this order on the screen
};

std::vector<Case> casesFor(const QString& code) {
  const auto texts = lookupAppLocalizations(code);
  return {
      {"file extension", texts->prepare_image_load_korvane(), QStringLiteral(".korVane")},
      {"temperature", texts->print_step_confirm_inkTempDiff(6), QStringLiteral("6\u00b0C")},
      {"signed length", texts->control_main_distance() + QStringLiteral(": -208 mm"), QStringLiteral("-208 mm")},
      {"band", texts->settings_wifi_title() + QStringLiteral(" 5 GHz ") + texts->general_save(),
       QStringLiteral("5 GHz")},
      {"file types in brackets", texts->prepare_image_placeholder(), QStringLiteral("(.tif .png .jpg)")},
      {"plus at a number", texts->prepare_lowDPIWarn(QStringLiteral("7.20")), QStringLiteral("100+ PPI")},
      {"approximate amount", texts->prepare_korVaneDialog_ink_estimates(QStringLiteral("9.2")),
       QStringLiteral("~9.2 ml")},
      {"path", texts->logs_download_saved(QStringLiteral("/Users/anna/Documents/logs.zip")),
       QStringLiteral("/Users/anna/Documents/logs.zip")},
      {"quoted name", texts->settings_calibration_deleteProfile_dia_title(QStringLiteral("test1")),
       QStringLiteral("\"test1\"")},
  };
}

class BidiLabels : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { AppTheme::light().apply(qobject_cast<QApplication*>(QCoreApplication::instance())); }
};

TEST_P(BidiLabels, NumbersUnitsAndExtensionsKeepTheirOrder) {
  const QString code = QString::fromLatin1(GetParam());
  for (const Case& c : casesFor(code)) {
    SCOPED_TRACE(std::string(GetParam()) + " " + c.what + ": " + c.text.toStdString());
    ASSERT_TRUE(c.text.contains(c.reading));
    QLabel label(c.text);
    label.setLayoutDirection(Qt::RightToLeft);
    const QString drawnLabel = drawnLeftToRight(label);
    EXPECT_TRUE(drawnLabel.contains(c.reading)) << drawnLabel.toStdString();
    // Also a wrapping, centred one (the preview's placeholder).
    QLabel wrapping(c.text);
    wrapping.setWordWrap(true);
    wrapping.setAlignment(Qt::AlignCenter);
    wrapping.setLayoutDirection(Qt::RightToLeft);
    const QString drawnWrapping = drawnLeftToRight(wrapping);
    EXPECT_TRUE(drawnWrapping.contains(c.reading)) << drawnWrapping.toStdString();
    QPushButton button(c.text);
    button.setLayoutDirection(Qt::RightToLeft);
    const QString drawnButton = drawnLeftToRight(button);
    EXPECT_TRUE(drawnButton.contains(c.reading)) << drawnButton.toStdString();
  }
}

// Markdown (explanations, changelogs, the privacy policy) lays its text out itself.
TEST_P(BidiLabels, MarkdownKeepsNumbersUnitsAndExtensionsInOrder) {
  for (const Case& c : casesFor(QString::fromLatin1(GetParam()))) {
    SCOPED_TRACE(std::string(GetParam()) + " " + c.what + ": " + c.text.toStdString());
    MarkdownView view;
    view.setLayoutDirection(Qt::RightToLeft);
    view.setMarkdownText(c.text);
    const QString drawn = drawnLeftToRight(view);
    EXPECT_TRUE(drawn.contains(c.reading)) << drawn.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(RightToLeft, BidiLabels, ::testing::Values("ar", "he"));

// The leftmost column of a rendered label that holds a dark pixel, -1 when none does.
int leftmostInk(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget.render(&image);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) return x;
    }
  }
  return -1;
}

// A label whose text has no right-to-left letter still starts at the right edge of a
// right-to-left window, as the labels around it do.
TEST_P(BidiLabels, LatinOnlyLabelStartsAtTheRightEdge) {
  QLabel label(QStringLiteral("korVane Navigator"));
  label.setLayoutDirection(Qt::RightToLeft);
  label.resize(1000, 40);
  EXPECT_GT(leftmostInk(label), 500) << GetParam();
  QLabel centred(QStringLiteral("0.1.0"));
  centred.setAlignment(Qt::AlignCenter);
  centred.setLayoutDirection(Qt::RightToLeft);
  centred.resize(1000, 40);
  const int centre = leftmostInk(centred);
  EXPECT_GT(centre, 400);
  EXPECT_LT(centre, 500);
  // A right-to-left text that starts with a Latin word reads and aligns right to left too.
  QLabel mixed(QStringLiteral("IP \u05e9\u05dc korVane: 10.23.42.1"));
  mixed.setLayoutDirection(Qt::RightToLeft);
  mixed.resize(1000, 40);
  EXPECT_GT(leftmostInk(mixed), 500);
  QLabel absolute(QStringLiteral("0.1.0"));
  absolute.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  absolute.setLayoutDirection(Qt::RightToLeft);
  absolute.resize(1000, 40);
  EXPECT_LT(leftmostInk(absolute), 100);
}

// The drawn runs of a label, left to right, without the empty ones an isolate or mark leaves.
std::vector<TextRecorder::Item> drawnRuns(QWidget& widget) {
  TextRecorder recorder(1200);
  widget.render(&recorder);
  std::vector<TextRecorder::Item> runs;
  for (TextRecorder::Item item : recorder.items()) {
    item.text.remove(QChar(0x200F));  // a mark draws nothing
    if (!item.text.trimmed().isEmpty()) runs.push_back(item);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  return runs;
}

// A line of a right-to-left window reads right to left also when it starts with a Latin word
// ("PPI" of the low-resolution banner, "IP" of the address line): its first word stands at the
// right end. A line without a right-to-left letter (a text the application shows in English
// only) reads left to right as a whole, its question mark at its end, and stands at the right.
TEST_P(BidiLabels, EveryLineTakesTheWindowsDirection) {
  const auto texts = lookupAppLocalizations(QString::fromLatin1(GetParam()));
  for (const QString& text : {texts->prepare_lowDPIWarn(QStringLiteral("72.00")),
                              texts->prepare_DPI(QStringLiteral("72.00")), texts->prepare_lowDPIWarn_dia_title()}) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(text.startsWith(QLatin1String("PPI")));
    QLabel label(text);
    label.setLayoutDirection(Qt::RightToLeft);
    label.resize(1000, 40);
    const std::vector<TextRecorder::Item> runs = drawnRuns(label);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().text.trimmed(), QStringLiteral("PPI"));
    EXPECT_GT(runs.front().x, 500);
  }
  QLabel english(QStringLiteral("Are you connected to the internet?"));
  english.setLayoutDirection(Qt::RightToLeft);
  english.resize(1000, 40);
  const std::vector<TextRecorder::Item> runs = drawnRuns(english);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs.front().text, QStringLiteral("Are you connected to the internet?"));
  EXPECT_GT(leftmostInk(english), 500);
}

// A selectable label lays its text out itself, not through the style: the error texts, the
// printer's identity and the release notes read right to left through their marks.
TEST_P(BidiLabels, SelectableLabelsReadRightToLeftToo) {
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  const auto texts = lookupAppLocalizations(QString::fromLatin1(GetParam()));
  const QString mixed = texts->prepare_DPI(QStringLiteral("72.00"));
  const QString english = QStringLiteral("Are you connected to the internet?");
  const auto drawn = [](const QString& text) {
    QLabel label(bidi::inAppDirection(text));
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    label.setLayoutDirection(Qt::RightToLeft);
    label.resize(1000, 40);
    return drawnRuns(label);
  };
  const std::vector<TextRecorder::Item> mixedRuns = drawn(mixed);
  ASSERT_FALSE(mixedRuns.empty());
  EXPECT_EQ(mixedRuns.back().text.trimmed(), QStringLiteral("PPI"));
  EXPECT_GT(mixedRuns.front().x, 500);
  const std::vector<TextRecorder::Item> englishRuns = drawn(english);
  ASSERT_EQ(englishRuns.size(), 1u);
  EXPECT_EQ(englishRuns.front().text, english);
  EXPECT_GT(englishRuns.front().x, 500);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(bidi::inAppDirection(english), english);
}

// An expander's arrow stands at the start of its text in either direction, never over it.
TEST_P(BidiLabels, AnExpandersArrowStandsBesideItsText) {
  QToolButton toggle;
  toggle.setText(QStringLiteral("Error"));
  toggle.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle.setLayoutDirection(Qt::RightToLeft);
  setExpanderArrow(&toggle, true);
  toggle.resize(toggle.sizeHint());
  const std::vector<TextRecorder::Item> runs = drawnRuns(toggle);
  ASSERT_EQ(runs.size(), 1u);
  const int textStart = static_cast<int>(runs.front().x);
  const int textEnd = textStart + toggle.fontMetrics().horizontalAdvance(QStringLiteral("Error"));
  QImage image(toggle.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  toggle.render(&image);
  // The arrow's ink right of the text.
  int inkRight = 0;
  for (int x = textEnd + 2; x < image.width() - 3; ++x) {
    for (int y = 3; y < image.height() - 3; ++y) {
      if (qGray(image.pixel(x, y)) < 160) ++inkRight;
    }
  }
  EXPECT_GT(inkRight, 4) << "text " << textStart << ".." << textEnd << " of " << image.width();
}

class OneSelectedFile : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return QStringLiteral("f1"); }
  void clearSelection() override {}
  void selectFile(const QString&) override {}
};

// The info bar's file line is one technical line read left to right: its separators stay between
// the parts also when the date ends with an Arabic or Hebrew word ("2:34 م").
TEST_P(BidiLabels, InfoBarSeparatorsStayBetweenTheParts) {
  const QString code = QString::fromLatin1(GetParam());
  AppSettings settings;
  settings.setLocale(code);
  RecordingPrinterModel printer;
  printer.set(true, QStringLiteral("2.1.19"));
  k5::filesystem::FileInfo file;
  file.set_fileid("f1");
  file.set_filename("Chameleon.korVane");
  file.set_printwidth(1000);
  file.set_printheight(750);
  file.set_hdpi(600);
  file.set_vdpi(720);
  file.set_processingtime(1706625255);
  k5::filesystem::Filesystem fs;
  fs.set_mounted(true);
  (*fs.mutable_files())["f1"] = file;
  printer.reportFilesystem(fs);
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  OneSelectedFile selection;
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  auto* bar = new PreviewInfoBar({&state, &settings, &printer, &selection, nullptr}, &window);
  ASSERT_EQ(bar->shown(), PreviewInfoBar::Shown::printerFile);
  const QString date = formatFileDate(1706625255, code);
  // The bar's shadow draws it through a picture: its file line is rendered on its own.
  TextRecorder recorder(1200);
  bar->resize(bar->sizeHint().width() + 200, bar->sizeHint().height());
  bar->summaryLabel()->parentWidget()->render(&recorder);
  QString drawn = recorder.visual();
  drawn.remove(QChar(0x2066));
  EXPECT_TRUE(drawn.contains(QStringLiteral("dpi | ICC | ") + date)) << drawn.toStdString();
  // Only the line reads left to right: the chip takes the window's direction, its info button
  // at its end, the left, as the image's row has it.
  bar->layout()->activate();
  const QWidget* info = bar->fileRowInfoButton();
  EXPECT_LT(info->mapTo(bar, QPoint(0, 0)).x(), bar->summaryLabel()->mapTo(bar, QPoint(0, 0)).x());
}

// A row's uneven margins keep their sides by direction: the wider inset before a tile's picture,
// a banner's text or a section's indent stands at the right in a right-to-left window, as the
// row's content does; each given as start, top, end, bottom.
TEST(BidiText, UnevenMarginsStandAtTheStartSide) {
  struct Row {
    const char* what;
    std::function<QWidget*(QWidget*)> make;
    const char* inside;  // the widget whose layout it is; empty: the made one
    QMargins margins;
  };
  MachineFixture machine;
  SettingsWorld world;
  AppSettings settings;
  RecordingPrinterModel printer;
  printer.set(true, QStringLiteral("2.1.21"));
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  OneSelectedFile selection;
  LoadedSettings loaded;
  std::unique_ptr<PrintOptionsModel> options = loadPrintOptions(loaded.prefs);
  const auto optionsPage = [&](QWidget* parent) -> QWidget* {
    return new PrintOptionsPage({options.get(), &printer, loaded.settings.get(), &loaded.navigator}, parent);
  };
  const std::vector<Row> rows = {
      {"a file's tile",
       [&](QWidget* parent) {
         return new PrintFileTile({}, false, false, false, {&settings, &printer, &selection, nullptr, nullptr, {}},
                                  parent);
       },
       "",
       {12, 8, 8, 8}},
      {"the preview's info bar",
       [&](QWidget* parent) {
         return new PreviewInfoBar({&state, &settings, &printer, &selection, nullptr}, parent);
       },
       "",
       {32, 6, 16, 6}},
      {"the print options' ink temperature banner", optionsPage, "inkTemperatureBanner", {12, 4, 4, 4}},
      {"the print options' column, its room before the scroll bar",
       optionsPage,
       "printOptionsColumnInner",
       {0, 0, 8, PrintOptionsPage::kFadeHeight}},
      {"the print options' mode row", optionsPage, "modeRow", {12, 4, 8, 4}},
      {"the machine's missing upper limit notice",
       [&](QWidget* parent) { return new MachineView(machine.stores(), parent); },
       "missingUpperLimitNotice",
       {12, 8, 8, 8}},
      {"the vertical limits' banner",
       [&](QWidget* parent) { return new VerticalLimitsPanel(machine.stores(), parent); },
       "verticalLimitsBanner",
       {16, 8, 8, 8}},
      {"the running job's card",
       [&](QWidget* parent) { return new RunningJobCard(machine.stores(), parent); },
       "runningJobCardBox",
       {32, 8, 16, 8}},
      {"the wheel diameter's raw value, indented",
       [&](QWidget* parent) { return new WheelDiameterPage(world.stores(), parent); },
       "wheelDiameterRawSection",
       {16, 0, 0, 0}},
      {"a settings page's header",
       [&](QWidget* parent) { return new SettingsPageHeader(QStringLiteral("Speeds"), QString(), true, parent); },
       "",
       {16, 8, 8, 8}},
      // Outside a navigator it has no way back: its title stands where a top-level page's does.
      {"a settings subpage's header, its back arrow hidden",
       [&](QWidget* parent) { return new SettingsPageHeader(QStringLiteral("Speeds"), QString(), false, parent); },
       "",
       {16, 8, 8, 8}},
  };
  const auto mirrored = [](QMargins m) { return QMargins(m.right(), m.top(), m.left(), m.bottom()); };
  for (const Row& row : rows) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(std::string(row.what) + (direction == Qt::RightToLeft ? ", right to left" : ", left to right"));
      QWidget window;
      new AppLocalizationsScope(QStringLiteral("en"), &window);
      window.setLayoutDirection(direction);
      QWidget* made = row.make(&window);
      QWidget* owner = *row.inside ? made->findChild<QWidget*>(QString::fromLatin1(row.inside)) : made;
      ASSERT_NE(owner, nullptr);
      ASSERT_NE(owner->layout(), nullptr);
      EXPECT_EQ(owner->layout()->contentsMargins(), direction == Qt::RightToLeft ? mirrored(row.margins) : row.margins);
      // The window turned to the other direction (a language chosen anew) takes them along.
      window.setLayoutDirection(direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
      EXPECT_EQ(owner->layout()->contentsMargins(), direction == Qt::RightToLeft ? row.margins : mirrored(row.margins));
      EXPECT_EQ(startEndMargins(owner->layout()), row.margins);
    }
  }
}

// A path reads left to right with its right-to-left folder names in their order: a folder stands
// before the file in it, also when the file's name starts with a digit.
TEST(BidiText, APathKeepsItsRightToLeftFoldersInOrder) {
  const QString first = QStringLiteral("\u05de\u05e1\u05de\u05db\u05d9\u05dd");
  const QString second = QStringLiteral("\u05d9\u05d5\u05de\u05e0\u05d9\u05dd");
  const QString path = QStringLiteral("/Users/anna/") + first + u'/' + second + QStringLiteral("/2024.log");
  const auto reversed = [](QString text) {
    std::reverse(text.begin(), text.end());
    return text;
  };
  TextRecorder recorder(1200);
  {
    QPainter painter(&recorder);
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.drawText(QRect(0, 0, 1100, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("\u05e0\u05e9\u05de\u05e8: ") + bidi::leftToRight(path));
  }
  QString drawn = recorder.visual();
  drawn.remove(QChar(0x200E));
  EXPECT_TRUE(drawn.contains(QStringLiteral("/Users/anna/") + reversed(first) + u'/' + reversed(second) +
                             QStringLiteral("/2024.log")))
      << drawn.toStdString();
}

// Left-to-right labels draw their text exactly as given.
TEST(BidiText, LeftToRightTextIsLeftAlone) {
  AppTheme::light().apply(qobject_cast<QApplication*>(QCoreApplication::instance()));
  QLabel label(QStringLiteral("Distance: -208 mm"));
  label.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(drawnLeftToRight(label).remove(u' '), QStringLiteral("Distance:-208mm"));
}

TEST(BidiText, RunsAreIsolatedWithoutTheirClosingPunctuation) {
  const QChar fsi(0x2068);
  const QChar pdi(0x2069);
  struct Row {
    QString in;
    QString out;
  };
  const Row rows[] = {
      {QStringLiteral("-208 mm"), fsi + QStringLiteral("-208 mm") + pdi},
      {QStringLiteral("\u05d0 6\u00b0C \u05d1"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("6\u00b0C") + pdi + QStringLiteral(" \u05d1")},
      {QStringLiteral("\u05d0 korVane."), QStringLiteral("\u05d0 ") + fsi + QStringLiteral("korVane") + pdi + u'.'},
      // Brackets around nothing but the run go with it, and so does a list of file types.
      {QStringLiteral("(.tif)"), fsi + QStringLiteral("(.tif)") + pdi},
      {QStringLiteral("\u05d0 (.tif .png .jpg)"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("(.tif .png .jpg)") + pdi},
      {QStringLiteral("(\u05d0 100+ PPI!)"),
       QStringLiteral("(\u05d0 ") + fsi + QStringLiteral("100+ PPI") + pdi + QStringLiteral("!)")},
      {QStringLiteral("\u05d0 /Users/anna"), QStringLiteral("\u05d0 ") + fsi + QStringLiteral("/Users/anna") + pdi},
      // A slash between words of two scripts separates them.
      {QStringLiteral("\u05d0/USB"), QStringLiteral("\u05d0/") + fsi + QStringLiteral("USB") + pdi},
      {QStringLiteral("\u05d0 (korVane) \u05d1"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("(korVane)") + pdi + QStringLiteral(" \u05d1")},
      {QStringLiteral("75 %"), fsi + QStringLiteral("75 %") + pdi},
      // A hyphen that joins a prefix to a name belongs to the prefix.
      {QStringLiteral("\u05d1-korVane"), QStringLiteral("\u05d1-") + fsi + QStringLiteral("korVane") + pdi},
      {QStringLiteral("\u05d1-1:47"), QStringLiteral("\u05d1-") + fsi + QStringLiteral("1:47") + pdi},
      {QStringLiteral("\u05d0 -3 \u05d1"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("-3") + pdi + QStringLiteral(" \u05d1")},
      // An approximate amount keeps its tilde at its number ("~9.2 ml" of the ink estimate).
      {QStringLiteral("\u05d0: ~9.2 ml"), QStringLiteral("\u05d0: ") + fsi + QStringLiteral("~9.2 ml") + pdi},
      // Quotes around nothing but a name go with it: both stand at its sides, not one beside the
      // other ("test1\"\""); an inch mark after a number stays with its number.
      {QStringLiteral("\u05d0 \"test1\""), QStringLiteral("\u05d0 ") + fsi + QStringLiteral("\"test1\"") + pdi},
      {QStringLiteral("\u05d0 \"test1\" \u05d1"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("\"test1\"") + pdi + QStringLiteral(" \u05d1")},
      {QStringLiteral("\u05d0 10\" \u05d1"),
       QStringLiteral("\u05d0 ") + fsi + QStringLiteral("10\"") + pdi + QStringLiteral(" \u05d1")},
      // A file filter keeps its star before its extension.
      {QStringLiteral("*.korvane"), fsi + QStringLiteral("*.korvane") + pdi},
      {QStringLiteral("\u05d0 (*.korvane)"), QStringLiteral("\u05d0 ") + fsi + QStringLiteral("(*.korvane)") + pdi},
      {QStringLiteral("\u05d0"), QStringLiteral("\u05d0")},
      {QString(), QString()},
  };
  for (const Row& row : rows) EXPECT_EQ(bidi::isolateRuns(row.in), row.out) << row.in.toStdString();
}

// One digit system: lengths in Arabic use the Latin digits the texts insert their numbers with.
TEST(BidiText, NumbersUseLatinDigitsInEveryLocale) {
  EXPECT_EQ(bidi::latinDigits(QStringLiteral("\u0661\u0662\u066b\u0665 \u06f3\u066a")), QStringLiteral("12.5 3%"));
  // An Arabic date keeps its order once its digits are Latin: its direction marks go with them.
  EXPECT_EQ(bidi::latinDigits(QStringLiteral("\u0663\u0660\u200f/\u0661\u200f/\u0662\u0660\u0662\u0664")),
            QStringLiteral("30/1/2024"));
  const QString date =
      bidi::latinDigits(QLocale(QStringLiteral("ar")).toString(QDate(2024, 1, 30), QLocale::ShortFormat));
  EXPECT_FALSE(date.contains(QChar(0x200f))) << date.toStdString();
  EXPECT_TRUE(date.contains(QStringLiteral("30")) && date.contains(QStringLiteral("1"))) << date.toStdString();
  for (const char* locale : {"ar", "ar_EG", "he", "ja", "de"}) {
    const QString text = formatLength(Unit::mm, QString::fromLatin1(locale), 1234.5, true);
    for (const QChar c : text) {
      EXPECT_FALSE(c.isDigit() && (c.unicode() < u'0' || c.unicode() > u'9')) << locale << " " << text.toStdString();
    }
    EXPECT_TRUE(text.contains(u'1') && text.contains(u'4')) << locale << " " << text.toStdString();
  }
}

}  // namespace
}  // namespace kv::test
