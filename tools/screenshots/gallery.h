#pragma once
// The screenshot gallery: starts the whole application offscreen with the simulated printer on a
// fixed clock and renders every shot of the table (shots.cpp) per theme, locale and window size.
#include <QColor>
#include <QPoint>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace kv {
class AppSettings;
class PrinterMock;
class RootApp;
class RootNavigator;
namespace sim {
class ManualScheduler;
}
}  // namespace kv

namespace kv::gallery {

// What a shot's set-up reaches: the running application and its fixed clock.
class Scene {
 public:
  virtual ~Scene() = default;
  virtual RootApp& root() = 0;
  virtual AppSettings& settings() = 0;
  virtual PrinterMock& printer() = 0;
  virtual RootNavigator& navigator() = 0;
  virtual QWidget* window() = 0;
  // Pushes a route as the app does when a user follows a link or a button.
  virtual void push(const QString& route) = 0;
  // Moves the simulated clock on and lets the event loop run.
  virtual void advance(int milliseconds) = 0;
  // Opens a dialog through the root navigator, as the app does.
  virtual bool open(QDialog* dialog) = 0;
  // A widget of that object name in the window or an open dialog, a shown one first; null when none.
  virtual QWidget* find(const QString& objectName) = 0;
};

// One entry of the table: a screen or dialog in the state the set-up leaves it.
struct Shot {
  QString name;   // lower case and dashes; part of the file name
  QString reach;  // how a user gets there, shown in the index
  std::function<void(Scene&)> setUp;
  // Optional: what must hold on the screen after the set-up (checked with --check); each text
  // returned is a problem.
  std::function<QStringList(Scene&)> expect = {};
  // Optional: puts back what the set-up changed, after the shot was taken.
  std::function<void(Scene&)> tearDown = {};
  // The window sizes the shot is rendered at; empty: every one. A shot of a window narrower
  // than "narrow" is rendered under that name only, never under "wide".
  QStringList sizes = {};
};

// Where the gallery's own folders (preferences, documents, ICC profiles) show in every text in
// sight, whichever private folder holds them in this run.
inline constexpr char kShownFolder[] = "/home/gallery";

// A colour of the window as it shows under an open dialog, dimmed as the toolkit's barrier does.
QColor dimmedUnderDialog(const QColor& color);

// Every shot, in the order of the index.
const std::vector<Shot>& shots();

struct Options;
// The index file a run writes in its output folder: "index.html" for the whole gallery, else a
// name of its own per choice of shots, themes, locales and sizes, so that runs side by side into
// one folder keep each other's index.
QString indexFileName(const Options& options);

struct WindowSize {
  QString name;
  QSize size;
};
const std::vector<WindowSize>& windowSizes();
QStringList allThemes();   // "light", "dark"
QStringList allLocales();  // every locale of the application: en, de, ar, he, ja, ko, fr, es, it, nl, pl, pt, tr, cs

struct Options {
  QString outDir;
  QStringList shots;  // empty: all
  QStringList themes = allThemes();
  QStringList locales = allLocales();
  QStringList sizes;   // empty: all
  bool check = false;  // also read text contrast and the layout from the images
  // The rules --check applies: contrast, scroll, cut, direction, indicator, selected, small, tab,
  // room, wide, padding; empty: all.
  QStringList rules;
};

struct Rendered {
  QString shot, theme, locale, size;
  QString file;          // relative to the output folder
  QStringList problems;  // empty when fine or not checked
};

struct ContrastReading {
  QColor text;
  QColor background;
  double ratio = 1;
};
// The colour behind (the most frequent one) and the text colour (the strongest against it) read
// from `area` of `image`; none for an empty area.
std::optional<ContrastReading> readContrast(const QImage& image, const QRect& area);

// Whether an image is blank: almost every pixel has one colour.
bool isBlank(const QImage& image);

// Checks every label, button and tab in sight in `top` against `image`, where `top` is drawn at
// `at`. Texts hidden, disabled, mostly scrolled out of their viewport, or covered by a widget
// stacked above them or by one of `coveredAreas` (windows drawn over `top`, in the image's
// coordinates) are not read: what they show says nothing about their colours.
QStringList checkContrast(QWidget* top, const QImage& image, QPoint at = {}, const QList<QRect>& coveredAreas = {});

// The layout rules of the check, each on the widgets in sight in `top` (shown, at least half
// inside every ancestor that clips them). Every problem starts with its rule in brackets.
// [scroll]: a horizontal scroll bar on anything but a picture: its content could wrap or elide.
QStringList checkScrollBars(QWidget* top);
// [cut]: a single-line text (label, button, check box, radio button, drop-down) wider than its
// box; widgets that paint themselves are left out, they may elide what text() keeps whole.
QStringList checkCutTexts(QWidget* top);
// [direction]: in a right-to-left `top`, a text laid out left to right, unless it is a value
// that reads so by nature (a number with its unit, an address, a file name, one name) and holds
// no right-to-left letters outside isolated runs. A document's paragraph counts only when it
// mixes in right-to-left letters.
QStringList checkTextDirection(QWidget* top);
// [indicator]: a check box's, radio button's or switch's outline, or the focus ring of the
// focused widget, below 3:1 against what lies around it in `image` (where `top` is drawn at `at`);
// one under `coveredAreas` (windows drawn over `top`, in the image's coordinates) is not read. While
// the window shows the keyboard's focus (it was moved with Tab), also a focus that changes nothing.
QStringList checkIndicators(QWidget* top, const QImage& image, QPoint at = {}, const QList<QRect>& coveredAreas = {});
// The focus indicators of the Tab stops of `top`'s window: presses Tab from the focused widget up to
// `maxStops` times, until the focus comes back to the first stop reached, and after `settle` reads
// each stop's focus ring with checkIndicators, including a focus that shows nothing.
QStringList checkTabStops(QWidget* top, const std::function<void()>& settle, int maxStops = 80);
// [selected]: the selected entry of a list, table or drop-down's list, the highlighted entry of
// a menu, or a widget marked as a selected entry (kSelectedEntryProperty), whose fill is below 3:1
// against what lies around it in `image`; one under `coveredAreas` is not read.
QStringList checkSelectedEntries(QWidget* top, const QImage& image, QPoint at = {},
                                 const QList<QRect>& coveredAreas = {});
// [small]: a text (label, button, drop-down, tab, field) drawn smaller than `bodyPixelSize`,
// unless the widget names the reason in kSmallTextReasonProperty. What a widget paints with a
// font of its own is not seen.
QStringList checkSmallTexts(QWidget* top, double bodyPixelSize);
// [tab]: a tab of a QTabBar, or of a widget listing its tabs in kTabTitlesProperty, whose title
// is elided while its bar has room: free width beside the tabs, or enough for all of them whole.
QStringList checkTabs(QWidget* top);
// [wrap]: a word-wrapped label in a row (a horizontal box) that breaks its text into more lines
// than it has paragraphs while the row leaves it the room to stand on one line.
QStringList checkWrappedTexts(QWidget* top);
// [room]: a dialog that cuts its content or scrolls while a window of `window` has room for it.
QStringList checkDialogRoom(QDialog* dialog, QSize window);
// [wide]: a dialog wider than its content needs by more than the dialogs' padding: a wrapped
// text needs its length on one line (at most its box), a picture or list what it is given,
// anything else its size hint.
QStringList checkDialogWidth(QDialog* dialog);
// [padding]: a dialog whose outer layout does not keep the dialogs' padding on every side.
QStringList checkDialogPadding(QDialog* dialog);
// [covered]: a button of an overlay (a widget laid over its siblings by hand that spans nearly
// all of its parent: the tutorial's coach marks, a page's shade) over a control beneath it that
// is enabled and not in a scroll area: a text, a button, a field.
QStringList checkCoveredControls(QWidget* top);
// All of them; the dialog rule only when `top` is a dialog.
QStringList checkLayout(QWidget* top, const QImage& image, QPoint at, QSize window,
                        const QList<QRect>& coveredAreas = {});

class Gallery {
 public:
  Gallery();
  ~Gallery();
  // Starts the application in a window and waits until its start-up has finished, at most
  // `startDeadlineMs` of real time; false with the reason when start-up failed or did not finish.
  bool start(QString* error, int startDeadlineMs = kStartDeadlineMs);
  static constexpr int kStartDeadlineMs = 60000;
  // Renders the chosen shots into options.outDir, with an index.html there.
  QList<Rendered> render(const Options& options);
  // The started application, for whoever drives it beyond the shots (a benchmark).
  Scene& scene();

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace kv::gallery
