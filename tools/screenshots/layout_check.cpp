// The layout rules of the gallery's check: what a user minds besides contrast, read from the
// widgets in sight and, for the indicators, from the composed image.
#include "gallery.h"

#include "foundation/bidi_text.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/toggle_switch.h"
#include "settings/tutorial/coach_mark_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QMenu>
#include <QWidgetAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>

namespace kv::gallery {

namespace {

QString nameOf(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Shown in `top`'s window and at least half in sight of every ancestor that clips it.
bool inSight(QWidget* w, QWidget* top) {
  if (w->isWindow() || !w->isVisibleTo(top) || w->window() != top->window()) return false;
  QRect area(w->mapTo(top, QPoint(0, 0)), w->size());
  const int whole = area.width() * area.height();
  if (whole <= 0) return false;
  for (QWidget* a = w->parentWidget(); a != nullptr && a != top; a = a->parentWidget()) {
    area &= QRect(a->mapTo(top, QPoint(0, 0)), a->size());
  }
  area &= top->rect();
  return !area.isEmpty() && area.width() * area.height() * 2 >= whole;
}

QList<QWidget*> widgetsInSight(QWidget* top) {
  QList<QWidget*> shown;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (inSight(w, top)) shown << w;
  }
  return shown;
}

QString shortText(const QString& text) {
  QString t = text.simplified();
  return t.size() > 40 ? t.left(39) + QChar(0x2026) : t;
}

QString withoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Whether a text of `format` is shown as HTML.
bool isHtml(const QString& text, Qt::TextFormat format) {
  return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// The widest line of a label's text as the label lays it out on one line per paragraph.
int labelTextWidth(const QLabel* label) {
  if (isHtml(label->text(), label->textFormat()) || label->textFormat() == Qt::MarkdownText) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    if (label->textFormat() == Qt::MarkdownText) {
      doc.setMarkdown(label->text());
    } else {
      doc.setHtml(label->text());
    }
    return static_cast<int>(std::ceil(doc.idealWidth()));
  }
  int widest = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n'))) {
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
  }
  return widest;
}

// Whether Qt draws the widget itself: a subclass that paints on its own may elide what it shows
// (a file name's title), which its text() does not tell.
template <typename T>
bool paintedByQt(const QWidget* w) {
  return typeid(*w) == typeid(T);
}

enum class Strong { none, left, right };

// The first strong direction of `text` outside isolated runs (LRI, RLI, FSI up to PDI), as the
// bidirectional algorithm finds a paragraph's base direction; `rightToLeftOutside` tells whether
// right-to-left letters occur outside those runs.
Strong firstStrong(const QString& text, bool* rightToLeftOutside = nullptr) {
  Strong first = Strong::none;
  int isolates = 0;
  bool rtl = false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x2066 || u == 0x2067 || u == 0x2068) {
      ++isolates;
      continue;
    }
    if (u == 0x2069) {
      if (isolates > 0) --isolates;
      continue;
    }
    if (isolates > 0) continue;
    const QChar::Direction d = c.direction();
    const bool right = d == QChar::DirR || d == QChar::DirAL;
    if (right) rtl = true;
    if (first == Strong::none) {
      if (right) first = Strong::right;
      if (d == QChar::DirL) first = Strong::left;
    }
  }
  if (rightToLeftOutside) *rightToLeftOutside = rtl;
  return first;
}

// A value that reads left to right by nature and stands alone: a number with its unit, an
// address, a file name, or one name (a product, a code).
bool leftToRightValue(const QString& text) {
  QString t = text.trimmed();
  if (t.size() >= 2 && (t.front() == QChar(0x2066) || t.front() == QChar(0x2068)) && t.back() == QChar(0x2069)) {
    return true;  // isolated on purpose
  }
  static const QRegularExpression number(
      QStringLiteral(R"(^[+\-−~≈]?[\d\s.,:/×x%°"'′″+\-–−]*\d[\d\s.,:/×x%°"'′″+\-–−]*\s*[A-Za-zµ°%"/²³]{0,5}$)"));
  static const QRegularExpression address(QStringLiteral(
      R"(^(\d{1,3}(\.\d{1,3}){3}(:\d+)?|[a-z][a-z0-9+.\-]*://\S+|[^\s@]+@[^\s@]+|[/~]\S*|[A-Za-z]:\\\S*)$)"));
  static const QRegularExpression fileName(QStringLiteral(R"(^[^\n]*[^\s.]\.[A-Za-z][A-Za-z0-9]{1,7}$)"));
  static const QRegularExpression oneName(QStringLiteral(R"(^\S+$)"));
  return number.match(t).hasMatch() || address.match(t).hasMatch() || fileName.match(t).hasMatch() ||
         oneName.match(t).hasMatch();
}

QString plainOf(const QString& text, Qt::TextFormat format) {
  if (isHtml(text, format)) {
    return QTextDocumentFragment::fromHtml(text).toPlainText();
  }
  return text;
}

// What a text's line reads as when laid out with `base` as its direction in a right-to-left
// window; empty when that is right.
QString directionProblem(const QString& name, const QString& line, Qt::LayoutDirection base) {
  bool rtlLetters = false;
  const Strong first = firstStrong(line, &rtlLetters);
  if (first == Strong::none) return {};  // numbers and signs only
  if (base == Qt::RightToLeft) return {};
  if (!rtlLetters && leftToRightValue(line)) return {};
  return QStringLiteral("[direction] %1 \"%2\" is laid out left to right in a right-to-left window")
      .arg(name, shortText(line));
}

namespace {
bool isRightToLeftLetter(QChar c) {
  const QChar::Direction d = c.direction();
  return d == QChar::DirR || d == QChar::DirAL;
}
bool isIsolateStart(QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; }
bool isLatinOrDigit(QChar c) { return c.direction() == QChar::DirL || c.isDigit(); }
}  // namespace

// A neutral character that belongs to a Latin run (the dot of ".korVane", the brackets of
// "(.tif .png .jpg)", a path's leading slash, "~" or "+" at a number) but stands outside its
// isolate, where a right-to-left line draws it on the far side of the run: empty when none does.
QString strayNeutralProblem(const QString& name, const QString& drawn) {
  static const QString leading = QStringLiteral(".([/~+");
  int depth = 0;
  bool rightToLeftOutside = false;
  std::vector<qsizetype> candidates;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    const QChar c = drawn.at(i);
    if (isIsolateStart(c)) {
      ++depth;
      continue;
    }
    if (c.unicode() == 0x2069) {
      if (depth > 0) --depth;
      continue;
    }
    if (depth > 0) continue;
    if (isRightToLeftLetter(c)) rightToLeftOutside = true;
    if (!leading.contains(c) || i + 1 >= drawn.size()) continue;
    // Directly before a Latin run, bare or isolated, maybe after more of its leading signs.
    qsizetype after = i + 1;
    while (after < drawn.size() && (isIsolateStart(drawn.at(after)) || leading.contains(drawn.at(after)))) ++after;
    if (after >= drawn.size() || !isLatinOrDigit(drawn.at(after))) continue;
    if ((c == u'~' || c == u'+') && !drawn.at(after).isDigit()) continue;
    // With right-to-left text or the line's start on its other side, past blanks and punctuation.
    qsizetype before = i - 1;
    while (before >= 0 && drawn.at(before).unicode() != 0x2069 && !isLatinOrDigit(drawn.at(before)) &&
           !isRightToLeftLetter(drawn.at(before))) {
      --before;
    }
    if (before < 0 || isRightToLeftLetter(drawn.at(before))) candidates.push_back(i);
  }
  if (!rightToLeftOutside || candidates.empty()) return {};
  return QStringLiteral("[direction] %1 \"%2\": \"%3\" stands outside the Latin run it belongs to")
      .arg(name, shortText(drawn), drawn.mid(candidates.front(), 1));
}

// Part of a readout that counts as its colour: a few stray pixels of antialiasing do not.
constexpr double kColourShare = 0.08;
// The share of what lies beside a focus ring that a colour needs to count: a ring on a
// button's edge has the surface on one side and the fill on the other.
constexpr double kBesideShare = 0.2;

struct Band {
  std::unordered_map<QRgb, int> counts;
  int total = 0;
  void add(const QImage& image, const QPoint& p) {
    if (!image.valid(p)) return;
    ++counts[image.pixel(p) | 0xFF000000u];
    ++total;
  }
  QRgb most() const {
    QRgb best = 0;
    int n = -1;
    for (const auto& [rgb, c] : counts) {
      if (c > n) {
        n = c;
        best = rgb;
      }
    }
    return best;
  }
  // The strongest colour against `ground` that has a share of the band.
  std::pair<QRgb, double> strongestAgainst(QRgb ground) const {
    QRgb best = ground;
    double ratio = 1;
    for (const auto& [rgb, c] : counts) {
      if (c < total * kColourShare) continue;
      const double r = contrastRatio(QColor(rgb), QColor(ground));
      if (r > ratio) {
        ratio = r;
        best = rgb;
      }
    }
    return {best, ratio};
  }
};

// The pixels of `image` on the frame `inner` .. `inner` grown by `width` (width < 0: inwards).
Band frameOf(const QImage& image, const QRect& r, int width) {
  Band band;
  const QRect outer = width > 0 ? r.adjusted(-width, -width, width, width) : r;
  const QRect inner = width > 0 ? r : r.adjusted(-width, -width, width, width);
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    for (int x = outer.left(); x <= outer.right(); ++x) {
      if (!inner.contains(x, y)) band.add(image, QPoint(x, y));
    }
  }
  return band;
}

// The indicator's outline (its outer pixels) against what lies around it.
std::optional<QString> indicatorProblem(const QString& what, const QImage& image, const QRect& indicator) {
  if (indicator.width() < 4 || indicator.height() < 4) return std::nullopt;
  const Band around = frameOf(image, indicator, 3);
  if (around.total == 0) return std::nullopt;
  const QRgb ground = around.most();
  const Band edge = frameOf(image, indicator, -3);
  const auto [colour, ratio] = edge.strongestAgainst(ground);
  if (ratio + 1e-6 >= kMinIconContrast) return std::nullopt;
  return QStringLiteral("[indicator] %1: %2 on %3 is %4:1, needs 3.0:1")
      .arg(what, QColor(colour).name(), QColor(ground).name())
      .arg(ratio, 0, 'f', 2);
}

// What lies beside the ring as drawn: the unchanged pixels next to the pixels of the ring's
// colour. Of the colours holding a fair share of them, the one nearest the ring when it is below
// 3:1.
std::optional<std::pair<QRgb, double>> weakestBeside(const QImage& with, const QImage& without, QRgb ringColour) {
  Band beside;
  for (int y = 0; y < with.height(); ++y) {
    for (int x = 0; x < with.width(); ++x) {
      if (with.pixel(x, y) != ringColour || without.pixel(x, y) == ringColour) continue;
      for (const QPoint n : {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)}) {
        if (with.valid(n) && with.pixel(n) == without.pixel(n)) beside.add(with, n);
      }
    }
  }
  std::optional<std::pair<QRgb, double>> weakest;
  for (const auto& [rgb, count] : beside.counts) {
    if (count < beside.total * kBesideShare) continue;
    const double r = contrastRatio(QColor(rgb), QColor(ringColour));
    if (r + 1e-6 < kMinIconContrast && (!weakest || r < weakest->second)) weakest = std::pair(rgb, r);
  }
  return weakest;
}

// The pixels of `image` in `area` and on the band of `width` around it, each only inside `clip`.
std::pair<Band, Band> insideAndAround(const QImage& image, const QRect& area, int width, const QRect& clip) {
  Band inside, around;
  const QRect outer = area.adjusted(-width, -width, width, width) & clip;
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    for (int x = outer.left(); x <= outer.right(); ++x) {
      (area.contains(x, y) ? inside : around).add(image, QPoint(x, y));
    }
  }
  return {inside, around};
}

}  // namespace

QStringList checkScrollBars(QWidget* top) {
  QStringList problems;
  for (QWidget* w : widgetsInSight(top)) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    // A picture or a drawing keeps its width: only what can wrap or elide counts.
    if (area == nullptr || qobject_cast<QGraphicsView*>(w) != nullptr) continue;
    QScrollBar* bar = area->horizontalScrollBar();
    if (bar == nullptr || !bar->isVisibleTo(top) || bar->maximum() <= bar->minimum()) continue;
    problems << QStringLiteral("[scroll] %1 shows a horizontal scroll bar (%2 px more than its %3 px)")
                    .arg(nameOf(w))
                    .arg(bar->maximum() - bar->minimum())
                    .arg(area->viewport()->width());
  }
  return problems;
}

QStringList checkCutTexts(QWidget* top) {
  QStringList problems;
  const auto report = [&](QWidget* w, const QString& text, int needed, int room) {
    if (needed <= room + 1) return;
    problems << QStringLiteral("[cut] %1 \"%2\" needs %3 px, has %4, and is not elided")
                    .arg(nameOf(w), shortText(text))
                    .arg(needed)
                    .arg(room);
  };
  for (QWidget* w : widgetsInSight(top)) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!paintedByQt<QLabel>(w) || label->wordWrap() || label->text().trimmed().isEmpty()) continue;
      if (!label->pixmap().isNull() || label->movie() != nullptr) continue;
      const int margin = label->margin() * 2 + std::max(0, label->indent());
      report(w, plainOf(label->text(), label->textFormat()), labelTextWidth(label),
             label->contentsRect().width() - margin);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (!paintedByQt<QComboBox>(w) || combo->isEditable() || combo->currentText().isEmpty()) continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = false;
      option.frame = combo->hasFrame();
      option.currentText = combo->currentText();
      option.currentIcon = combo->itemIcon(combo->currentIndex());
      option.iconSize = combo->iconSize();
      const QRect field =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
      report(w, combo->currentText(), combo->fontMetrics().horizontalAdvance(combo->currentText()) + icon,
             field.width() - 2);
    } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
      if (!paintedByQt<QToolButton>(w) || tool->text().trimmed().isEmpty() ||
          tool->toolButtonStyle() == Qt::ToolButtonIconOnly || (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle))
        continue;
      report(w, withoutMnemonics(tool->text()), tool->sizeHint().width(), tool->width());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const bool qtPainted = paintedByQt<QPushButton>(w) || paintedByQt<QCheckBox>(w) || paintedByQt<QRadioButton>(w);
      if (!qtPainted || button->text().trimmed().isEmpty() || button->text().contains(QLatin1Char('\n'))) continue;
      report(w, withoutMnemonics(button->text()), button->sizeHint().width(), button->width());
    }
  }
  return problems;
}

QStringList checkTextDirection(QWidget* top) {
  QStringList problems;
  if (top->layoutDirection() != Qt::RightToLeft) return problems;
  for (QWidget* w : widgetsInSight(top)) {
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && paintedByQt<QLabel>(w)) {
      // The application's style draws a plain label's text in the label's direction unless it
      // is aligned absolutely; a rich or selectable one lays its text out itself, in the
      // direction of its first strong letter (one that paints itself draws in its own
      // direction, as a button does).
      const bool rich = isHtml(label->text(), label->textFormat()) || label->textFormat() == Qt::MarkdownText;
      const bool selectable = (label->textInteractionFlags() &
                               (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) != 0;
      const bool styled = !rich && !selectable && !(label->alignment() & Qt::AlignAbsolute) &&
                          label->layoutDirection() == Qt::RightToLeft;
      const QString text = plainOf(label->text(), label->textFormat());
      for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const Qt::LayoutDirection base =
            styled || firstStrong(line) == Strong::right ? Qt::RightToLeft : Qt::LeftToRight;
        QString problem = directionProblem(nameOf(w), line, base);
        if (problem.isEmpty())
          problem = strayNeutralProblem(nameOf(w), styled ? bidi::rightToLeftLabelText(line) : line);
        if (!problem.isEmpty()) {
          problems << problem;
          break;
        }
      }
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
      // A document's paragraph in its own language (a licence) may read left to right; one that
      // mixes in right-to-left words must not.
      for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        bool rtlLetters = false;
        firstStrong(b.text(), &rtlLetters);
        if (rtlLetters && b.textDirection() == Qt::LeftToRight) {
          problems << QStringLiteral("[direction] %1 \"%2\" is laid out left to right in a right-to-left window")
                          .arg(nameOf(w), shortText(b.text()));
          break;
        }
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      // A button draws its text in its own direction.
      const QString text = withoutMnemonics(button->text());
      QString problem = directionProblem(nameOf(w), text, button->layoutDirection());
      if (problem.isEmpty() && button->layoutDirection() == Qt::RightToLeft) {
        problem = strayNeutralProblem(nameOf(w), bidi::isolateRuns(text));
      }
      if (!problem.isEmpty()) problems << problem;
    } else if (auto* own = qobject_cast<QLabel*>(w)) {
      const QString text = plainOf(own->text(), own->textFormat()).split(QLatin1Char('\n')).value(0);
      const QString problem = directionProblem(nameOf(w), text, own->layoutDirection());
      if (!problem.isEmpty()) problems << problem;
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        const QString name = nameOf(w) + QStringLiteral(" tab");
        QString problem = directionProblem(name, tabs->tabText(i), tabs->layoutDirection());
        if (problem.isEmpty() && tabs->layoutDirection() == Qt::RightToLeft) {
          problem = strayNeutralProblem(name, bidi::isolateRuns(tabs->tabText(i)));
        }
        if (!problem.isEmpty()) problems << problem;
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The closed box draws its current text through the application's style; the list it
      // opens draws each item as the model holds it, in the list's direction.
      QString problem = directionProblem(nameOf(w), combo->currentText(), combo->layoutDirection());
      if (problem.isEmpty() && combo->layoutDirection() == Qt::RightToLeft) {
        problem = strayNeutralProblem(nameOf(w), bidi::isolateRuns(combo->currentText()));
      }
      const Qt::LayoutDirection listDirection = combo->view()->layoutDirection();
      const QString itemName = nameOf(w) + QStringLiteral(" item");
      for (int i = 0; problem.isEmpty() && i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        problem = directionProblem(itemName, item, listDirection);
        if (problem.isEmpty() && listDirection == Qt::RightToLeft) problem = strayNeutralProblem(itemName, item);
      }
      if (!problem.isEmpty()) problems << problem;
    } else if (auto* list = qobject_cast<QAbstractItemView*>(w);
               list != nullptr && list->model() != nullptr && list->parentWidget() != nullptr &&
               list->parentWidget()->inherits("QComboBoxPrivateContainer")) {
      // An open drop-down's list, shown over the window.
      const QString name = nameOf(w) + QStringLiteral(" item");
      for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QString item = list->model()->index(row, 0, list->rootIndex()).data().toString();
        QString problem = directionProblem(name, item, list->layoutDirection());
        if (problem.isEmpty() && list->layoutDirection() == Qt::RightToLeft) problem = strayNeutralProblem(name, item);
        if (!problem.isEmpty()) {
          problems << problem;
          break;
        }
      }
    }
  }
  return problems;
}

// Fewer changed pixels than these are a cursor's blink or a shade, not a focus one can find.
constexpr int kLeastFocusPixels = 8;

QStringList checkIndicators(QWidget* top, const QImage& image, QPoint at, const QList<QRect>& coveredAreas) {
  QStringList problems;
  // Under a popup or dialog drawn over the window nothing of it is seen.
  // The tutorial's shade changes every colour under it but in its hole: what lies under it is
  // not seen as it is.
  QList<QRect> shaded;
  QList<QRect> holes;
  for (QWidget* shade : top->findChildren<QWidget*>()) {
    if (!shade->isVisible() || shade->window() != top) continue;
    if (auto* overlay = qobject_cast<CoachMarkOverlay*>(shade)) {
      shaded << QRect(overlay->mapTo(top, QPoint(0, 0)) + at, overlay->size());
      holes << overlay->hole().translated(overlay->mapTo(top, QPoint(0, 0)) + at);
    } else if (shade->objectName() == QLatin1String("coachMarkCallout")) {
      shaded << QRect(shade->mapTo(top, QPoint(0, 0)) + at, shade->size());
    }
  }
  const auto covered = [&](const QRect& inImage) {
    const bool underShade =
        std::any_of(shaded.begin(), shaded.end(), [&](const QRect& c) { return c.intersects(inImage); }) &&
        std::none_of(holes.begin(), holes.end(), [&](const QRect& h) { return h.contains(inImage); });
    return underShade ||
           std::any_of(coveredAreas.begin(), coveredAreas.end(), [&](const QRect& c) { return c.intersects(inImage); });
  };
  const qreal scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
  const auto inImage = [&](QWidget* w, const QRect& r) {
    const QRect local(w->mapTo(top, r.topLeft()) + at, r.size());
    return QRect(QPointF(QPointF(local.topLeft()) * scale).toPoint(), local.size() * scale);
  };
  for (QWidget* w : widgetsInSight(top)) {
    if (!w->isEnabled()) continue;
    QRect indicator;
    QString what;
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      what = QStringLiteral("check box %1").arg(nameOf(w));
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      QStyleOptionButton option;
      option.initFrom(radio);
      option.text = radio->text();
      indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
      what = QStringLiteral("radio button %1").arg(nameOf(w));
    } else if (auto* toggle = qobject_cast<ToggleSwitch*>(w)) {
      indicator = toggle->trackRect();
      what = QStringLiteral("switch %1").arg(nameOf(w));
    } else {
      continue;
    }
    const QRect drawn = inImage(w, indicator);
    if (covered(drawn)) continue;
    if (auto problem = indicatorProblem(what, image, drawn)) problems << *problem;
  }
  // The focus ring of the widget with the keyboard focus: what its drawing changes by having it.
  // Not in a popup: taking the focus away may close it.
  QWidget* focused = top->windowType() == Qt::Popup ? nullptr : top->focusWidget();
  if (focused != nullptr && focused->hasFocus() && focused != top && inSight(focused, top) &&
      !covered(QRect(focused->mapTo(top, QPoint(0, 0)) + at, focused->size()))) {
    // A frame held tight around the widget (a drop-down's outline) may draw its focus.
    QWidget* holder = focused;
    while (holder->parentWidget() != nullptr && holder->parentWidget() != top &&
           holder->parentWidget()->width() <= holder->width() + 24 &&
           holder->parentWidget()->height() <= holder->height() + 24) {
      holder = holder->parentWidget();
    }
    const QRect area = QRect(holder->mapTo(top, QPoint(0, 0)), holder->size()).adjusted(-4, -4, 4, 4) & top->rect();
    // Tab selects a field's text: the selection is no part of its focus ring.
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->deselect();
    const QImage with = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    focused->clearFocus();
    const QImage without = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    focused->setFocus(Qt::OtherFocusReason);
    if (with.size() == without.size()) {
      std::unordered_map<QRgb, int> ring;
      std::unordered_map<QRgb, int> under;
      int changed = 0;
      for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
          if (with.pixel(x, y) == without.pixel(x, y)) continue;
          ++ring[with.pixel(x, y)];
          ++under[without.pixel(x, y)];
          ++changed;
        }
      }
      if (changed < kLeastFocusPixels && top->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Reached with Tab, the focus must show where it is.
        problems << QStringLiteral("[indicator] focus of %1 shows nothing").arg(nameOf(focused));
      } else if (changed >= kLeastFocusPixels) {
        const auto most = [](const std::unordered_map<QRgb, int>& counts) {
          return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
              ->first;
        };
        const QRgb ringColour = most(ring), ground = most(under);
        const double ratio = contrastRatio(QColor(ringColour), QColor(ground));
        if (ratio + 1e-6 < kMinIconContrast) {
          problems << QStringLiteral("[indicator] focus ring of %1: %2 on %3 is %4:1, needs 3.0:1")
                          .arg(nameOf(focused), QColor(ringColour).name(), QColor(ground).name())
                          .arg(ratio, 0, 'f', 2);
        } else if (const auto beside = weakestBeside(with, without, ringColour)) {
          // A ring of the surface's colour on a button's edge only makes the button smaller.
          problems << QStringLiteral("[indicator] focus ring of %1: %2 beside %3 is %4:1, needs 3.0:1")
                          .arg(nameOf(focused), QColor(ringColour).name(), QColor(beside->first).name())
                          .arg(beside->second, 0, 'f', 2);
        }
      }
    }
  }
  return problems;
}

QStringList checkSelectedEntries(QWidget* top, const QImage& image, QPoint at, const QList<QRect>& coveredAreas) {
  QStringList problems;
  const qreal scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
  const auto inImage = [&](QWidget* w, const QRect& r) {
    const QRect local(w->mapTo(top, r.topLeft()) + at, r.size());
    return QRect(QPointF(QPointF(local.topLeft()) * scale).toPoint(), local.size() * scale);
  };
  // The entry's fill (its most frequent colour) against what lies around it inside `clip`.
  const auto read = [&](const QString& what, QWidget* w, const QRect& entry, const QRect& clip) {
    const QRect drawn = inImage(w, entry);
    if (drawn.width() < 4 || drawn.height() < 4) return;
    if (std::any_of(coveredAreas.begin(), coveredAreas.end(), [&](const QRect& c) { return c.intersects(drawn); })) {
      return;
    }
    const auto [inside, around] = insideAndAround(image, drawn, 3, inImage(w, clip));
    if (inside.total == 0 || around.total == 0) return;
    const QRgb fill = inside.most(), ground = around.most();
    const double ratio = contrastRatio(QColor(fill), QColor(ground));
    if (ratio + 1e-6 >= kMinIconContrast) return;
    problems << QStringLiteral("[selected] %1: %2 on %3 is %4:1, needs 3.0:1")
                    .arg(what, QColor(fill).name(), QColor(ground).name())
                    .arg(ratio, 0, 'f', 2);
  };
  for (QWidget* w : widgetsInSight(top)) {
    if (!w->isEnabled()) continue;
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view != nullptr && view->selectionModel() != nullptr) {
      // A row's selected cells as one entry.
      std::map<std::pair<int, quintptr>, QRect> rows;
      for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        rows[{index.row(), index.parent().internalId()}] |= view->visualRect(index);
      }
      QWidget* port = view->viewport();
      for (const auto& [row, rect] : rows) {
        const QRect shown = rect & port->rect();
        if (shown.isEmpty()) continue;
        read(QStringLiteral("selected row %1 of %2").arg(row.first).arg(nameOf(w)), port, shown, port->rect());
      }
    } else if (w->property(kSelectedEntryProperty).toBool() && w->parentWidget() != nullptr) {
      QWidget* holder = w->parentWidget();
      read(QStringLiteral("selected entry %1").arg(nameOf(w)), holder, QRect(w->pos(), w->size()), holder->rect());
    }
  }
  // A menu is a window of its own: `top` itself.
  // A row drawn by a widget (a QWidgetAction's) shows itself highlighted by its focus, which the
  // focus rule reads.
  if (auto* menu = qobject_cast<QMenu*>(top); menu != nullptr && menu->activeAction() != nullptr &&
                                              qobject_cast<QWidgetAction*>(menu->activeAction()) == nullptr) {
    read(QStringLiteral("highlighted entry of %1").arg(nameOf(top)), menu, menu->actionGeometry(menu->activeAction()),
         menu->rect());
  }
  return problems;
}

QStringList checkDialogRoom(QDialog* dialog, QSize window) {
  QStringList problems;
  const QString name = nameOf(dialog);
  // Room: the window less a margin around the dialog.
  const QSize room = window - QSize(32, 32);
  if (QLayout* layout = dialog->layout()) {
    const QSize needed = layout->totalMinimumSize();
    const bool cutWide = needed.width() > dialog->width() && needed.width() <= room.width();
    const bool cutHigh = needed.height() > dialog->height() && needed.height() <= room.height();
    if (cutWide || cutHigh) {
      problems << QStringLiteral("[room] %1 is %2 x %3 and cuts its content (%4 x %5) while the window has room")
                      .arg(name)
                      .arg(dialog->width())
                      .arg(dialog->height())
                      .arg(needed.width())
                      .arg(needed.height());
    }
  }
  for (QWidget* w : widgetsInSight(dialog)) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (area == nullptr || qobject_cast<QGraphicsView*>(w) != nullptr) continue;
    for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
      QScrollBar* bar = o == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
      if (bar == nullptr || !bar->isVisibleTo(dialog) || bar->maximum() <= bar->minimum()) continue;
      // A scroll area of a fixed length scrolls by design (the file details' panel above its
      // preview in a narrow window): no room would let it grow.
      const bool fixed = o == Qt::Horizontal ? area->minimumWidth() == area->maximumWidth()
                                             : area->minimumHeight() == area->maximumHeight();
      if (fixed) continue;
      const int more = bar->maximum() - bar->minimum();
      const int grown = (o == Qt::Horizontal ? dialog->width() : dialog->height()) + more;
      if (grown > (o == Qt::Horizontal ? room.width() : room.height())) continue;
      problems << QStringLiteral("[room] %1 scrolls %2 (%4 px in %3) while the window has room for it")
                      .arg(name, o == Qt::Horizontal ? QStringLiteral("sideways") : QStringLiteral("up and down"),
                           nameOf(w))
                      .arg(more);
    }
  }
  return problems;
}

namespace {

// The pixel size `font` is drawn at; point sizes are taken at the widget's resolution.
double pixelSizeOf(const QFont& font, const QWidget* w) {
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() * w->logicalDpiY() / 72.0;
}

// The shown text of a widget that Qt draws with the widget's font; empty when it shows none.
QString shownText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (!label->pixmap().isNull() || label->movie() != nullptr) return {};
    return plainOf(label->text(), label->textFormat()).trimmed();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (auto* tool = qobject_cast<QToolButton*>(w);
        tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
      return {};
    return withoutMnemonics(button->text()).trimmed();
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().trimmed();
  if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    return texts.join(QLatin1Char(' ')).trimmed();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().trimmed();
  return {};
}

// Whether a text holds letters: glyphs of the icon fonts are private-use characters.
bool hasLetters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

int neededWidth(QLayout* layout, const QWidget* top);

// A label's text on one line per paragraph, as wide as the label's box allows: a wrapped text
// that fills its lines uses its box, a shorter one needs only its own length.
int wrappedLabelWidth(const QLabel* label) {
  const int margin = label->margin() * 2 + std::max(0, label->indent());
  const QMargins m = label->contentsMargins();
  const int room = label->contentsRect().width() - margin;
  return std::min(labelTextWidth(label) + 1, room) + margin + m.left() + m.right();
}

// A document's lines unwrapped, as wide as the view allows.
int documentWidth(const QTextEdit* edit) {
  std::unique_ptr<QTextDocument> copy(edit->document()->clone());
  copy->setTextWidth(-1);
  const int natural = static_cast<int>(std::ceil(copy->idealWidth()));
  const int frame = edit->frameWidth() * 2;
  const QScrollBar* bar = edit->verticalScrollBar();
  const int barWidth = bar != nullptr && bar->isVisibleTo(edit) ? bar->width() : 0;
  return std::min(natural + frame + barWidth, edit->width());
}

// The width a widget's content takes: its own hint (never more than it was given), a wrapped
// text's one-line length, the content of a scroll area or of a container's layout, and whatever
// width a picture is given.
int neededWidth(QWidget* w, const QWidget* top) {
  const int least = w->minimumWidth();
  if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->wordWrap() && label->pixmap().isNull()) {
    return std::max(least, wrappedLabelWidth(label));
  }
  // A document's box, even a fixed one, is only as wide as its lines need.
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return documentWidth(edit);
  if (qobject_cast<QGraphicsView*>(w) != nullptr || qobject_cast<QAbstractItemView*>(w) != nullptr) return w->width();
  if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll != nullptr && scroll->widget() != nullptr) {
    const QScrollBar* bar = scroll->verticalScrollBar();
    const int barWidth = bar != nullptr && bar->isVisibleTo(scroll) ? bar->width() : 0;
    const int content = neededWidth(scroll->widget(), top) + scroll->frameWidth() * 2 + barWidth;
    return std::max(least, std::min(content, w->width()));
  }
  if (QLayout* layout = w->layout()) {
    const QMargins m = w->contentsMargins();
    return std::max(least, neededWidth(layout, top) + m.left() + m.right());
  }
  return std::max(least, std::min(w->sizeHint().width(), w->width()));
}

int neededWidth(QLayoutItem* item, const QWidget* top) {
  if (item == nullptr) return 0;
  // A fixed space; a stretch needs none.
  if (QSpacerItem* space = item->spacerItem()) return space->minimumSize().width();
  if (item->isEmpty()) return 0;
  if (QWidget* w = item->widget()) return neededWidth(w, top);
  if (QLayout* layout = item->layout()) return neededWidth(layout, top);
  return item->minimumSize().width();
}

int neededWidth(QLayout* layout, const QWidget* top) {
  const QMargins m = layout->contentsMargins();
  int content = 0;
  if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    const bool across = box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    int shown = 0;
    for (int i = 0; i < box->count(); ++i) {
      QLayoutItem* item = box->itemAt(i);
      if (item->isEmpty() && item->spacerItem() == nullptr) continue;
      const int need = neededWidth(item, top);
      if (across) {
        // A stretch takes no spacing worth counting.
        if (item->spacerItem() == nullptr || need > 0) ++shown;
        content += need;
      } else {
        content = std::max(content, need);
      }
    }
    if (across && shown > 1) content += std::max(0, box->spacing()) * (shown - 1);
  } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    std::vector<int> columns(grid->columnCount(), 0);
    struct Span {
      int column, span, need;
    };
    std::vector<Span> spans;
    for (int i = 0; i < grid->count(); ++i) {
      QLayoutItem* item = grid->itemAt(i);
      if (item->isEmpty()) continue;
      int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      const int need = neededWidth(item, top);
      if (columnSpan == 1) {
        columns[column] = std::max(columns[column], need);
      } else {
        spans.push_back({column, std::min(columnSpan, grid->columnCount() - column), need});
      }
    }
    for (int c = 0; c < grid->columnCount(); ++c) columns[c] = std::max(columns[c], grid->columnMinimumWidth(c));
    const int spacing = std::max(0, grid->horizontalSpacing());
    for (const Span& s : spans) {
      int have = spacing * (s.span - 1);
      for (int c = s.column; c < s.column + s.span; ++c) have += columns[c];
      if (s.need > have) columns[s.column + s.span - 1] += s.need - have;
    }
    int used = 0;
    for (int width : columns) {
      if (width <= 0) continue;
      content += width;
      ++used;
    }
    if (used > 1) content += spacing * (used - 1);
  } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    int labels = 0, fields = 0, spanning = 0;
    for (int r = 0; r < form->rowCount(); ++r) {
      labels = std::max(labels, neededWidth(form->itemAt(r, QFormLayout::LabelRole), top));
      fields = std::max(fields, neededWidth(form->itemAt(r, QFormLayout::FieldRole), top));
      spanning = std::max(spanning, neededWidth(form->itemAt(r, QFormLayout::SpanningRole), top));
    }
    const int side = form->rowWrapPolicy() == QFormLayout::WrapAllRows
                         ? std::max(labels, fields)
                         : labels + fields + (labels > 0 && fields > 0 ? std::max(0, form->horizontalSpacing()) : 0);
    content = std::max(side, spanning);
  } else if (auto* stack = qobject_cast<QStackedLayout*>(layout)) {
    // Only the page in sight.
    if (QWidget* current = stack->currentWidget()) return neededWidth(current, top) + m.left() + m.right();
  } else {
    // A layout of its own (a flow of chips): what it asks for, never more than it was given.
    content = std::min(layout->sizeHint().width(), layout->geometry().width()) - m.left() - m.right();
  }
  return content + m.left() + m.right();
}

}  // namespace

namespace {

// The layout inside `layout` (itself or one nested) that holds `w` as an item of its own.
QLayout* layoutHolding(QLayout* layout, const QWidget* w) {
  if (layout == nullptr) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return layout;
    if (QLayout* found = layoutHolding(item->layout(), w)) return found;
  }
  return nullptr;
}

// How many lines a label's plain text takes at its box's width, laid out as the application's
// style draws it: right to left with its Latin runs isolated in a right-to-left label.
int drawnLines(const QLabel* label, int room) {
  const QString text =
      label->layoutDirection() == Qt::RightToLeft ? bidi::rightToLeftLabelText(label->text()) : label->text();
  int lines = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(label->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(room);
      ++lines;
    }
    layout.endLayout();
  }
  return lines;
}

}  // namespace

QStringList checkWrappedTexts(QWidget* top) {
  QStringList problems;
  for (QWidget* w : widgetsInSight(top)) {
    auto* label = qobject_cast<QLabel*>(w);
    // Also a subclass: one that wraps lets Qt draw its text (a page's title asks for its size).
    if (label == nullptr || !label->wordWrap()) continue;
    if (isHtml(label->text(), label->textFormat()) || label->textFormat() == Qt::MarkdownText) continue;
    if (label->text().trimmed().isEmpty() || !label->pixmap().isNull()) continue;
    QWidget* parent = label->parentWidget();
    auto* row = qobject_cast<QBoxLayout*>(layoutHolding(parent != nullptr ? parent->layout() : nullptr, label));
    if (row == nullptr || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
      continue;
    const int margin = label->margin() * 2 + std::max(0, label->indent());
    const int room = label->contentsRect().width() - margin;
    const int paragraphs = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
    if (room <= 0 || drawnLines(label, room) <= paragraphs) continue;
    // What one line per paragraph takes beyond the box, against what the row leaves free.
    const int more = std::max(1, labelTextWidth(label) + 1 - room);
    const int free = row->geometry().width() - neededWidth(row, top);
    if (free < more) continue;
    problems << QStringLiteral("[wrap] %1 \"%2\" wraps in %3 px while its row has %4 px free")
                    .arg(nameOf(w), shortText(label->text()))
                    .arg(room)
                    .arg(free);
  }
  return problems;
}

QStringList checkSmallTexts(QWidget* top, double bodyPixelSize) {
  QStringList problems;
  for (QWidget* w : widgetsInSight(top)) {
    const QString text = shownText(w);
    if (text.isEmpty() || !hasLetters(text)) continue;
    if (!w->property(kSmallTextReasonProperty).toString().isEmpty()) continue;
    const double size = pixelSizeOf(w->font(), w);
    if (size + 0.5 >= bodyPixelSize) continue;
    problems << QStringLiteral("[small] %1 \"%2\" is drawn at %3 px, below the body text's %4 px")
                    .arg(nameOf(w), shortText(text))
                    .arg(size, 0, 'f', 0)
                    .arg(bodyPixelSize, 0, 'f', 0);
  }
  return problems;
}

QStringList checkTabs(QWidget* top) {
  QStringList problems;
  // Each tab's text, the room it has and what it needs whole, with the bar's width.
  struct Tab {
    QString text;
    int width;
    int needed;
  };
  const auto read = [&](QWidget* bar, const std::vector<Tab>& tabs, int barWidth) {
    int used = 0;
    int neededAll = 0;
    for (const Tab& t : tabs) {
      used += t.width;
      neededAll += std::max(t.width, t.needed);
    }
    // Room: the bar is wider than its tabs, or wide enough for every one of them whole.
    const int free = barWidth - used;
    const bool room = free > 1 || neededAll <= barWidth;
    if (!room) return;
    for (const Tab& t : tabs) {
      if (t.needed <= t.width + 1) continue;
      problems << QStringLiteral("[tab] %1 \"%2\" is elided (%3 px of %4) while its bar has %5 px free")
                      .arg(nameOf(bar), shortText(t.text))
                      .arg(t.width)
                      .arg(t.needed)
                      .arg(std::max(0, free));
    }
  };
  for (QWidget* w : widgetsInSight(top)) {
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
      std::vector<Tab> tabs;
      for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.text = bar->tabText(i);
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        option.shape = bar->shape();
        // What the style sets the text in, and what the text needs.
        QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        option.rect = bar->tabRect(i);
        textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const int needed = bar->fontMetrics().horizontalAdvance(withoutMnemonics(bar->tabText(i)));
        const int extra = bar->tabRect(i).width() - textRect.width();
        tabs.push_back({bar->tabText(i), bar->tabRect(i).width(), needed + extra});
      }
      read(w, tabs, bar->width());
    } else if (const QVariant listed = w->property(kTabTitlesProperty); listed.isValid()) {
      std::vector<Tab> tabs;
      for (const QVariant& entry : listed.toList()) {
        const QVariantMap m = entry.toMap();
        tabs.push_back({m.value(QStringLiteral("text")).toString(), m.value(QStringLiteral("width")).toInt(),
                        m.value(QStringLiteral("needed")).toInt()});
      }
      // Tabs that show no title take their share of the bar too.
      int others = 0;
      for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(w) && child->height() >= w->height() / 2) others += child->width();
      }
      int titled = 0;
      for (const Tab& t : tabs) titled += t.width;
      read(w, tabs, w->width() - std::max(0, others - titled));
    }
  }
  return problems;
}

// Dialogs whose content box is fixed whatever their text, so a short text leaves it wider than
// its lines need.
bool hasAFixedBox(const QDialog* dialog) {
  static const QStringList fixed = {
      QStringLiteral("documentDialog"),    // a document in a box of 500 x 500
      QStringLiteral("wifiNoticeDialog"),  // the notice's text in an area of 500 x 500
      QStringLiteral("infoDialog"),        // an explanation 500 wide
  };
  return fixed.contains(dialog->objectName());
}

QStringList checkDialogWidth(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (layout == nullptr || hasAFixedBox(dialog)) return {};
  const int needed = neededWidth(layout, dialog);
  if (dialog->width() - needed <= kDialogPadding) return {};
  return {QStringLiteral("[wide] %1 is %2 px wide, its content needs %3 px")
              .arg(nameOf(dialog))
              .arg(dialog->width())
              .arg(needed)};
}

QStringList checkDialogPadding(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (layout == nullptr) return {};
  const QMargins m = layout->contentsMargins();
  if (m == QMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding)) return {};
  return {QStringLiteral("[padding] %1 has margins %2, %3, %4, %5, not the dialogs' padding of %6")
              .arg(nameOf(dialog))
              .arg(m.left())
              .arg(m.top())
              .arg(m.right())
              .arg(m.bottom())
              .arg(kDialogPadding)};
}

namespace {

// A widget laid over its siblings by hand (no layout places it) that spans nearly all of its
// parent and lets what lies beneath show through (it fills no background of its own): the
// tutorial's coach marks.
bool isOverlay(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  if (parent == nullptr || w->isWindow()) return false;
  if (parent->layout() != nullptr && parent->layout()->indexOf(const_cast<QWidget*>(w)) >= 0) return false;
  if (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground)) return false;
  if (!w->testAttribute(Qt::WA_NoSystemBackground) && !w->testAttribute(Qt::WA_TranslucentBackground)) return false;
  const QRect area = w->geometry() & parent->rect();
  return area.width() * area.height() * 10 >= parent->width() * parent->height() * 9;
}

// Whether `above` is drawn over `below`: at their nearest common ancestor, the branch of `above`
// comes later among its children.
bool drawnOver(const QWidget* above, const QWidget* below) {
  for (const QWidget* a = above; a->parentWidget() != nullptr; a = a->parentWidget()) {
    const QWidget* parent = a->parentWidget();
    if (!parent->isAncestorOf(below)) continue;
    const QWidget* b = below;
    while (b->parentWidget() != parent) b = b->parentWidget();
    const QObjectList& children = parent->children();
    return children.indexOf(const_cast<QWidget*>(a)) > children.indexOf(const_cast<QWidget*>(b));
  }
  return false;
}

// What the button draws over in its overlay: none of its ancestors up to the overlay fills.
bool drawnOnTheOverlay(const QWidget* button, const QWidget* overlay) {
  for (const QWidget* a = button->parentWidget(); a != nullptr && a != overlay; a = a->parentWidget()) {
    if (a->autoFillBackground() || a->testAttribute(Qt::WA_StyledBackground)) return false;
  }
  return true;
}

// What a user reads or presses: a text, a button, a field.
bool isControl(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().trimmed().isEmpty();
  return qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr ||
         qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace

// Inside a scroll area below `overlay`'s parent.
bool inScrollArea(const QWidget* w, const QWidget* overlay) {
  for (const QWidget* a = w->parentWidget(); a != nullptr && a != overlay->parentWidget(); a = a->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(a) != nullptr) return true;
  }
  return false;
}

// Where a control shows: a label's text that takes one line where its alignment puts it, else
// the whole widget.
QRect shownArea(const QWidget* w) {
  const auto* label = qobject_cast<const QLabel*>(w);
  if (label == nullptr || label->text().contains(QLatin1Char('\n'))) return w->rect();
  const QString text = isHtml(label->text(), label->textFormat())
                           ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                           : label->text();
  const QRect box = label->contentsRect();
  const int advance = label->fontMetrics().horizontalAdvance(text);
  if (advance > box.width()) return w->rect();  // wrapped: it fills its box
  const QSize size(advance, box.height());
  return QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, box);
}

QStringList checkCoveredControls(QWidget* top) {
  QStringList problems;
  const QList<QWidget*> shown = widgetsInSight(top);
  const auto rectIn = [top](const QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); };
  for (QWidget* overlay : shown) {
    if (!isOverlay(overlay)) continue;
    for (QAbstractButton* button : overlay->findChildren<QAbstractButton*>()) {
      if (!inSight(button, top) || !drawnOnTheOverlay(button, overlay)) continue;
      const QRect covering = rectIn(button);
      for (QWidget* under : shown) {
        // Its own parts, what holds it, and what a shade blocks on purpose (disabled) are no
        // controls it covers.
        if (under == overlay || overlay->isAncestorOf(under) || under->isAncestorOf(overlay)) continue;
        if (!isControl(under) || !under->isEnabled() || !drawnOver(overlay, under)) continue;
        // What a scroll area holds scrolls out from under a button that keeps its place.
        if (inScrollArea(under, overlay)) continue;
        const QRect covered = covering & shownArea(under).translated(under->mapTo(top, QPoint(0, 0)));
        if (covered.width() < 2 || covered.height() < 2) continue;
        problems << QStringLiteral("[covered] %1 of %2 covers %3 \"%4\"")
                        .arg(nameOf(button), nameOf(overlay), nameOf(under), shortText(shownText(under)));
      }
    }
  }
  return problems;
}

QStringList checkLayout(QWidget* top, const QImage& image, QPoint at, QSize window, const QList<QRect>& coveredAreas) {
  QStringList problems = checkScrollBars(top);
  problems << checkCutTexts(top) << checkTextDirection(top) << checkIndicators(top, image, at, coveredAreas)
           << checkSelectedEntries(top, image, at, coveredAreas)
           << checkSmallTexts(top, AppTheme::current().font(TextRole::bodyMedium).pixelSize()) << checkTabs(top)
           << checkWrappedTexts(top) << checkCoveredControls(top);
  if (auto* dialog = qobject_cast<QDialog*>(top)) {
    problems << checkDialogRoom(dialog, window) << checkDialogWidth(dialog) << checkDialogPadding(dialog);
  }
  return problems;
}

QStringList checkTabStops(QWidget* top, const std::function<void()>& settle, int maxStops) {
  QStringList problems;
  QWidget* first = nullptr;
  for (int stop = 0; stop < maxStops; ++stop) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from != nullptr ? from : top, Qt::Key_Tab);
    if (settle) settle();
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused == first) break;
    if (first == nullptr) first = focused;
    QWidget* window = focused->window();
    // Where the stop lies: its own window (a dialog) or the page.
    for (const QString& problem : checkIndicators(window, window->grab().toImage())) {
      if (problem.startsWith(QLatin1String("[indicator] focus"))) problems << problem;
    }
  }
  problems.removeDuplicates();
  return problems;
}

}  // namespace kv::gallery
