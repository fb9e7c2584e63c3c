/*
 * Draws the workflow steps as a row of numbered items with an underline below them, and turns taps
 * into page changes or a hint dialog. Changes of the app state, the printer and the options arrive
 * at refresh(), which rebuilds rule_, computes the looks and, when they differ from shown_, lays
 * the items out and repaints them. The items keep no look of their own: they ask the bar's look()
 * while painting, which combines rule_ with the live stores. The page controller's position moves
 * the underline through placeIndicator() without a refresh.
 */
#include "printing/home/print_step_bar.h"

#include "foundation/bidi_text.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printing/app_state.h"
#include "printing/home/print_step_checks.h"
#include "printing/home/print_step_inputs.h"
#include "printing/print_options_model.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr int kBadge = 24;
constexpr int kTitleGap = 8;
constexpr int kIconGap = 4;
// Leaves 12 pixels on either side of the 24 pixel badge.
constexpr int kBadgeOnlyWidth = 48;
constexpr int kMinTitledWidth = 150;
constexpr QRgb kNumberLight = 0xFF3A535F;
constexpr QRgb kNumberDark = 0xFF191C1B;

// Whether the user's last input was a key rather than a pointer: the focus frame marks where the
// keyboard acts, so after a click it would mark nothing (focus also lands on the first step when
// the clicked widget goes away).
class InputKind : public QObject {
 public:
  static bool keyboard() {
    // Created on the first call, so the application object must exist by then; as its child, the
    // watcher is owned by it.
    static InputKind* watcher = [] {
      auto* w = new InputKind;
      qApp->installEventFilter(w);
      return w;
    }();
    return watcher->keyboard_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        keyboard_ = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
        keyboard_ = false;
        break;
      default:
        break;
    }
    // The filter only observes: returning true would swallow input for the whole application.
    return false;
  }

 private:
  explicit InputKind() : QObject(qApp) {}
  bool keyboard_ = false;
};

// One clickable step, owned by the bar as its child widget. It stores just its index, so a change
// of look shows up only once the bar calls update() on it.
class StepItem : public QWidget {
 public:
  StepItem(PrintStepBar* bar, int index) : QWidget(bar), bar_(bar), index_(index) {
    setObjectName(QStringLiteral("stepItem%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // reachable and pressed from the keyboard too
    // Installs the input watcher early. Left to the first paint with focus, it would miss the very
    // key press that moved the focus here, and the frame would stay hidden.
    InputKind::keyboard();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the item and released outside it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) bar_->tap(index_);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        bar_->tap(index_);
        return;
      default:
        QWidget::keyPressEvent(event);
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const StepItemLook look = bar_->look(index_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const AppTheme& theme = AppTheme::current();
    if (hasFocus() && InputKind::keyboard()) {
      p.setPen(QPen(theme.colors().primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 6, 6);
    }
    // Measures the content first so that badge and title are centred as one block. With an item
    // 200 wide and a title of 80, the content is 24 + 8 + 80 = 112, so x is 44 and the title
    // starts at 44 + 24 + 8 = 76.
    QFontMetrics titleMetrics(titleFont(theme));
    int contentWidth = kBadge;
    if (look.showsTitle) contentWidth += kTitleGap + titleMetrics.horizontalAdvance(look.title);
    if (look.showsIcon) contentWidth += kIconGap + kBadge;
    // Without this limit a long title would make x negative and push the badge out of the item;
    // the title is elided to the remaining room instead.
    contentWidth = std::min(contentWidth, width());
    int x = (width() - contentWidth) / 2;
    const int y = (height() - kBadge) / 2;
    // x is measured from the leading edge throughout, and each rectangle is mirrored on its own.
    // In the example above the right-to-left badge starts at 200 - 44 - 24 = 132.
    QRect badge(rtl ? width() - x - kBadge : x, y, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(look.colour);
    p.drawRoundedRect(badge, kBadge / 2.0, kBadge / 2.0);
    QFont number = theme.font(TextRole::labelLarge);
    number.setWeight(QFont::Bold);
    p.setFont(number);
    p.setPen(look.numberColour);
    p.drawText(badge, Qt::AlignCenter, QString::number(look.number));
    x += kBadge;
    if (look.showsTitle) {
      x += kTitleGap;
      const int room = std::max(0, width() - x);
      QRect text(rtl ? width() - x - room : x, 0, room, height());
      p.setFont(titleFont(theme));
      p.setPen(look.colour);
      // AlignAbsolute stops Qt from swapping left and right for right-to-left text, since the side
      // has already been chosen here.
      p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                 bidi::paintedText(titleMetrics.elidedText(look.title, Qt::ElideRight, room), layoutDirection()));
    } else if (look.showsIcon) {
      x += kIconGap;
      QFont symbols = glyphFont(kSymbolsFontFamily, kBadge);
      p.setFont(symbols);
      p.setPen(theme.colors().primary);
      QRect icon(rtl ? width() - x - kBadge : x, y, kBadge, kBadge);
      p.drawText(icon, Qt::AlignCenter, glyphText(look.icon));
    }
  }

 private:
  static QFont titleFont(const AppTheme& theme) {
    QFont font = theme.font(TextRole::titleMedium);
    font.setWeight(QFont::Bold);
    return font;
  }
  PrintStepBar* bar_;
  int index_;
};

}  // namespace

// A bar of 420 with four items has a share of 105: the current item gets the minimum of 150 with
// its title, the other three get 48 without one. At 360 the current item gets its plain share of
// 90 and an icon. The minimum can make the sum exceed the bar, which placeItems() has to allow
// for.
StepItemWidth stepItemWidth(int barWidth, int itemCount, bool current) {
  const int share = itemCount > 0 ? barWidth / itemCount : barWidth;
  if (barWidth < 370) return current ? StepItemWidth{share, false, true} : StepItemWidth{kBadgeOnlyWidth, false, false};
  if (barWidth < 450 && !current) return {kBadgeOnlyWidth, false, false};
  return {std::max(share, kMinTitledWidth), true, false};
}

PrintStepBar::PrintStepBar(PrintStepBarStores stores, QWidget* parent)
    : QWidget(parent),
      state_(&storeOrLocated(stores.appState)),
      printer_(&storeOrLocated(stores.printer)),
      options_(&storeOrLocated(stores.printOptions)),
      navigator_(stores.navigator) {
  setObjectName(QStringLiteral("printStepBar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Every step but the final one, which never has a page.
  const int count = std::max(0, static_cast<int>(state_->steps().size()) - 1);
  // The position in items_ is also the step index and the page number, which look(), tap() and
  // placeIndicator() rely on.
  for (int i = 0; i < count; ++i) items_.push_back(new StepItem(this, i));
  if (count > 1) setTutorialTarget(items_[1], TutorialTarget::machineStep);
  if (count > kPrintStepIndex) setTutorialTarget(items_[kPrintStepIndex], TutorialTarget::printStep);
  indicator_ = new QWidget(this);
  indicator_->setObjectName(QStringLiteral("stepIndicator"));
  // The indicator lies above the items in the stacking order and must not take their clicks.
  indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
  indicator_->setAutoFillBackground(true);
  QPalette palette = indicator_->palette();
  palette.setColor(QPalette::Window, AppTheme::current().colors().primary);
  indicator_->setPalette(palette);
  connect(state_, &AppState::changed, this, &PrintStepBar::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(options_, &PrintOptionsModel::changed, this, &PrintStepBar::refresh);
  connect(state_->pageController(), &PageController::positionChanged, this, &PrintStepBar::placeIndicator);
  // Fills rule_, the tooltips and the geometry for the first time; it needs the items and the
  // indicator to exist already.
  refresh();
}

QWidget* PrintStepBar::item(int index) const {
  if (index < 0 || index >= itemCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

StepItemLook PrintStepBar::look(int index) const {
  StepItemLook look;
  if (index < 0 || index >= itemCount()) return look;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const auto& steps = state_->steps();
  const bool jobActive = isJobActive(printer_->printUpdate().printstate());
  // A negative current index counts as the first step, so that one item is still highlighted.
  const bool current = index == std::max(0, state_->currentIndex());
  // During a job the print item stands for printing itself.
  const WorkflowStep& shown =
      (index == kPrintStepIndex && jobActive) ? steps.back() : steps[static_cast<size_t>(index)];
  const StepItemWidth width = stepItemWidth(this->width(), itemCount(), current);
  look.width = width.width;
  look.showsTitle = width.title;
  look.showsIcon = width.icon;
  // Taken from the index, not from `shown`, so the print item keeps its number while it borrows
  // the final step's title and icon.
  look.number = index + 1;
  look.title = shown.title(texts);
  look.icon = shown.icon;
  // rule_ dates from the last refresh(), while the current index and the job state are read live.
  look.enabled = rule_.enabled(index);
  const AppTheme& theme = AppTheme::current();
  look.colour = current ? theme.colors().primary : QColor::fromRgba(look.enabled ? kEnabledColour : kDisabledColour);
  look.numberColour = QColor::fromRgba(theme.colors().brightness == Brightness::dark ? kNumberDark : kNumberLight);
  if (!look.enabled && index == kPrintStepIndex) look.tooltip = printStepHint(rule_.block(), texts).title;
  return look;
}

void PrintStepBar::refresh() {
  // Must come before the looks are computed, because look() takes the enabled state and the
  // tooltip's reason from rule_.
  rule_ = PrintStepEnabledRule(printStepInputs(*printer_, *options_));
  std::vector<StepItemLook> looks;
  for (int i = 0; i < itemCount(); ++i) looks.push_back(look(i));
  // Most printer events change nothing here: no measuring, no layout, no paint for them.
  if (looks == shown_) return;
  shown_ = std::move(looks);
  for (int i = 0; i < itemCount(); ++i)
    items_[static_cast<size_t>(i)]->setToolTip(shown_[static_cast<size_t>(i)].tooltip);
  // Needed even when only a title changed, because the width an item gets depends on its title.
  placeItems();
  update();
  for (QWidget* item : items_) item->update();
}

void PrintStepBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeItems();
}

// What a titled item needs to show its title whole.
int PrintStepBar::titledWidth(const QString& title) const {
  // Has to match StepItem::titleFont(), or the measured width would not fit what is painted. A
  // title of 80 needs 24 + 8 + 80 + 16 = 128, which leaves 8 pixels free on each side.
  QFont font = AppTheme::current().font(TextRole::titleMedium);
  font.setWeight(QFont::Bold);
  return kBadge + kTitleGap + QFontMetrics(font).horizontalAdvance(title) + 2 * kTitleGap;
}

void PrintStepBar::placeItems() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  std::vector<int> widths;
  // What remains of the bar after the basic widths; it is negative when the minimum widths
  // together exceed the bar.
  int spare = width();
  for (int i = 0; i < itemCount(); ++i) {
    widths.push_back(look(i).width);
    spare -= widths.back();
  }
  // A title that would be elided takes the room the bar has left before it is cut.
  QVariantList tabs;
  for (int i = 0; i < itemCount(); ++i) {
    const StepItemLook l = look(i);
    if (!l.showsTitle) continue;
    int& w = widths[static_cast<size_t>(i)];
    const int needed = titledWidth(l.title);
    // Earlier items are served first. In a bar of 420 with basic widths of 150 and three times 48,
    // spare is 126; a title needing 180 grows its item by 30 and leaves 96. The inner max keeps
    // the upper bound from dropping below 0, which std::clamp does not allow.
    const int grown = std::clamp(needed - w, 0, std::max(0, spare));
    w += grown;
    spare -= grown;
    tabs << QVariantMap{
        {QStringLiteral("text"), l.title}, {QStringLiteral("width"), w}, {QStringLiteral("needed"), needed}};
  }
  setProperty(kTabTitlesProperty, tabs);
  int x = 0;
  for (int i = 0; i < itemCount(); ++i) {
    const int w = widths[static_cast<size_t>(i)];
    // Two pixels at the bottom stay free for the indicator.
    items_[static_cast<size_t>(i)]->setGeometry(rtl ? width() - x - w : x, 0, w, kHeight - 2);
    x += w;
  }
  // Comes last because the indicator copies the geometry the items have just been given.
  placeIndicator(state_->pageController()->page());
}

void PrintStepBar::placeIndicator(double page) {
  // A NaN would pass through std::clamp unchanged, and converting it to int is undefined.
  if (items_.empty() || !std::isfinite(page)) {
    indicator_->hide();
    return;
  }
  page = std::clamp(page, 0.0, static_cast<double>(itemCount() - 1));
  const int low = static_cast<int>(std::floor(page));
  // On the last page low and high are the same item and t is 0, so nothing past the end is read.
  const int high = std::min(low + 1, itemCount() - 1);
  const double t = page - low;
  const QRect a = items_[static_cast<size_t>(low)]->geometry();
  const QRect b = items_[static_cast<size_t>(high)]->geometry();
  // Position and width are both interpolated between the two neighbours. With items starting at
  // 200 and 400, page 1.25 gives low 1, t 0.25 and a left edge of 250. Right-to-left needs no
  // extra case, as the geometries are already mirrored.
  const int left = static_cast<int>(std::lround(a.left() + (b.left() - a.left()) * t));
  const int w = static_cast<int>(std::lround(a.width() + (b.width() - a.width()) * t));
  indicator_->setGeometry(left, kHeight - 2, w, 2);
  indicator_->show();
  indicator_->raise();
}

void PrintStepBar::tap(int index) {
  if (index < 0 || index >= itemCount()) return;
  const bool jobActive = isJobActive(printer_->printUpdate().printstate());
  if (rule_.enabled(index)) {
    if (index == kPrintStepIndex) {
      state_->setPrintProgressShown(jobActive);
      state_->goToPage(kPrintStepIndex);
      // PrintStepChecks::onPosition() skips its print checks while this flag is set, so clearing
      // it lets later moves into the print step be checked again.
      if (!jobActive) state_->setPrintStartOpen(false);
    } else {
      state_->goToPage(index);
    }
    return;
  }
  // Other disabled steps ignore the tap, and a hint that is already open is not stacked with a
  // second one.
  if (index != kPrintStepIndex || state_->checkDialogOpen()) return;
  const PrintStepHint hint = printStepHint(rule_.block(), AppLocalizations::of(this));
  if (hint.title.isEmpty()) return;
  openHint(hint);
}

void PrintStepBar::openHint(const PrintStepHint& hint) {
  // The flag lives in the store and is cleared however the dialog ends, also when this bar is
  // rebuilt while it is open.
  openPrintStepHint(hint, *state_, navigator_, this, false);
}

}  // namespace kv
