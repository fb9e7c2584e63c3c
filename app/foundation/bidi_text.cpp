#include "foundation/bidi_text.h"

#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace kv::bidi {
namespace {

const QChar kLeftToRightIsolate(0x2066);
const QChar kFirstStrongIsolate(0x2068);
const QChar kPopDirectionalIsolate(0x2069);
const QChar kLeftToRightMark(0x200E);

// A run starts with a letter or digit (or a dot or slash right before one, or a sign or "~" that
// does not join a prefix to it, as a Hebrew prefix and its hyphen do), may hold joiners inside,
// ends with a letter, digit, unit sign or a plus after a number ("100+"), and goes on over single
// blanks to the next word of the same kind ("5 GHz", ".tif .png") or to a unit sign ("75 %").
const QRegularExpression& runPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      "(?:(?<![\\p{L}\\p{N}])[-+\\x{2212}~\\x{2248}](?=[0-9])|(?<![\\p{L}\\p{N}])/"
      "(?=[0-9A-Za-z\\x{00C0}-\\x{024F}])|(?:(?<![\\p{L}\\p{N}])\\*)?\\.(?=[0-9A-Za-z\\x{00C0}-\\x{024F}]))?"
      "[0-9A-Za-z\\x{00C0}-\\x{024F}]"
      "(?:[0-9A-Za-z\\x{00C0}-\\x{024F}.,:/_\\x{00D7}'\"\\-+]*[0-9A-Za-z\\x{00C0}-\\x{024F}\"'])?"
      "(?:\\x{00B0}[CF]?|%|(?<=[0-9])\\+(?![0-9A-Za-z]))?"
      "(?: (?:(?:[-+\\x{2212}](?=[0-9])|\\*?\\.(?=[0-9A-Za-z]))?[0-9A-Za-z\\x{00C0}-\\x{024F}]"
      "(?:[0-9A-Za-z\\x{00C0}-\\x{024F}.,:/_\\x{00D7}'\"\\-+]*[0-9A-Za-z\\x{00C0}-\\x{024F}\"'])?"
      "(?:\\x{00B0}[CF]?|%|(?<=[0-9])\\+(?![0-9A-Za-z]))?"
      "|%|\\x{00B0}[CF]?))*"));
  return pattern;
}

bool hasRightToLeftLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
  });
}

// Widgets paint with the automatic direction, which the text's first strong letter decides.
bool drawsRightToLeft(Qt::LayoutDirection direction, const QString& text) {
  if (direction == Qt::RightToLeft) return true;
  if (direction != Qt::LayoutDirectionAuto) return false;
  return QGuiApplication::layoutDirection() == Qt::RightToLeft || hasRightToLeftLetter(text);
}

// A label whose widget reads right to left and that was not given an absolute alignment.
bool isRightToLeftLabel(QPainter* painter) {
  const auto* widget = dynamic_cast<const QWidget*>(painter->device());
  if (widget == nullptr || !widget->inherits("QLabel") || widget->layoutDirection() != Qt::RightToLeft) return false;
  return !(widget->property("alignment").value<Qt::Alignment>() & Qt::AlignAbsolute);
}

// A label (and only a label) aligns its text by the direction of the text's first strong letter,
// so a text that starts with a Latin word ("korVane Navigator", "0.1.0") would stand at the left
// edge of a right-to-left dialog. Its leading alignment follows the widget's direction instead.
int leadingAlignment(int flags, const QString& text) {
  if (text.isRightToLeft()) return flags;
  const int sides = Qt::AlignLeft | Qt::AlignRight;
  const int horizontal = flags & (sides | Qt::AlignHCenter | Qt::AlignJustify);
  if (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight) return flags ^ sides;
  return flags;
}

// A push button with an icon puts its text beside the icon and aligns it towards the icon, on the
// right in a right-to-left button; the painter mirrors that alignment once more, so in a button
// wider than its content the text stood at the far left and the icon in the middle. The side is
// meant as it is given.
int buttonTextAlignment(QPainter* painter, int flags) {
  const auto* button = dynamic_cast<const QPushButton*>(painter->device());
  if (button == nullptr || button->icon().isNull() || painter->layoutDirection() != Qt::RightToLeft) return flags;
  const int horizontal = flags & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  return horizontal == Qt::AlignRight ? flags | Qt::AlignAbsolute : flags;
}

class AppStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole) const override {
    if (painter == nullptr) return;
    // A label forces the direction of its text's first strong letter through the flags, which
    // would lay out "PPI \u05d0..." or an English sentence left to right: it takes the window's.
    // A label that paints itself passes its own alignment and no such flag (a file's name).
    if (isRightToLeftLabel(painter) && (flags & (Qt::TextForceLeftToRight | Qt::TextForceRightToLeft)) != 0) {
      const int direction = (flags & ~Qt::TextForceLeftToRight) | Qt::TextForceRightToLeft;
      QProxyStyle::drawItemText(painter, rect, leadingAlignment(direction, text), palette, enabled,
                                rightToLeftLabelText(text), textRole);
      return;
    }
    const bool rightToLeft = drawsRightToLeft(painter->layoutDirection(), text);
    QProxyStyle::drawItemText(painter, rect, buttonTextAlignment(painter, flags), palette, enabled,
                              rightToLeft ? isolateRuns(text) : text, textRole);
  }
};

}  // namespace

QString isolate(const QString& text) { return kFirstStrongIsolate + text + kPopDirectionalIsolate; }

QString leftToRight(const QString& text) {
  // A slash beside a right-to-left word would take that word's side and draw the folders around
  // it as one reversed block, after the file's name: between marks it separates them, so a path
  // keeps its segments in order.
  QString out;
  out.reserve(text.size() + 2);
  const auto rightToLeftAt = [&text](qsizetype i) {
    if (i < 0 || i >= text.size()) return false;
    const QChar::Direction d = text.at(i).direction();
    return d == QChar::DirR || d == QChar::DirAL;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool separator = text.at(i) == u'/' && (rightToLeftAt(i - 1) || rightToLeftAt(i + 1));
    if (separator) out += kLeftToRightMark;
    out += text.at(i);
    if (separator) out += kLeftToRightMark;
  }
  return kLeftToRightIsolate + out + kPopDirectionalIsolate;
}

QString isolateRuns(const QString& text) {
  if (text.isEmpty()) return text;
  QString out;
  out.reserve(text.size() + 8);
  qsizetype from = 0;
  auto it = runPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    qsizetype start = match.capturedStart();
    qsizetype end = match.capturedEnd();
    // Quotes around nothing but the run belong to it ("\"test1\"" of a question): the run takes
    // a closing one as it takes an inch mark, and the opening one would stand beside it.
    if (start > from && (text.at(start - 1) == u'"' || text.at(start - 1) == u'\'')) {
      const QChar quote = text.at(start - 1);
      if (end - 1 > start && text.at(end - 1) == quote) {
        --start;
      } else if (end < text.size() && text.at(end) == quote) {
        --start;
        ++end;
      }
    }
    // Brackets around nothing but the run ("(.tif .png .jpg)") belong to it.
    if (start > from && end < text.size()) {
      const QChar open = text.at(start - 1);
      const QChar close = text.at(end);
      if ((open == u'(' && close == u')') || (open == u'[' && close == u']')) {
        --start;
        ++end;
      }
    }
    out += QStringView(text).mid(from, start - from);
    out += isolate(text.mid(start, end - start));
    from = end;
  }
  out += QStringView(text).mid(from);
  return out;
}

namespace {
// Each non-empty line as a right-to-left paragraph draws it, after `lead`: a line without a
// right-to-left letter reads left to right as a whole ("Are you connected to the internet?" keeps
// its question mark at its end); the others isolate their Latin runs.
QString rightToLeftLines(const QString& text, const QString& lead) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.isEmpty()) continue;
    line = lead + (hasRightToLeftLetter(line) ? isolateRuns(line) : leftToRight(line));
  }
  return lines.join(QLatin1Char('\n'));
}
}  // namespace

QString rightToLeftLabelText(const QString& text) { return rightToLeftLines(text, QString()); }

QString paintedText(const QString& text, Qt::LayoutDirection direction) {
  return direction == Qt::RightToLeft ? rightToLeftLabelText(text) : text;
}

QString inAppDirection(const QString& text) {
  if (QGuiApplication::layoutDirection() != Qt::RightToLeft) return text;
  return rightToLeftLines(text, QString(QChar(0x200F)));
}

QString leftToRightValue(const QString& value) {
  return QGuiApplication::layoutDirection() == Qt::RightToLeft && !value.isEmpty() ? leftToRight(value) : value;
}

QString latinDigits(const QString& text) {
  QString out = text;
  // Arabic number and date formats carry direction marks that keep their native digits in
  // order; with Latin digits they would scramble a date ("2:34/1/30 2024") instead.
  if (std::any_of(out.begin(), out.end(), [](QChar c) { return c.unicode() >= 0x0660 && c.unicode() <= 0x06F9; })) {
    out.remove(QChar(0x200F)).remove(QChar(0x061C));
  }
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u >= 0x0660 && u <= 0x0669) {
      c = QChar(u'0' + (u - 0x0660));
    } else if (u >= 0x06F0 && u <= 0x06F9) {
      c = QChar(u'0' + (u - 0x06F0));
    } else if (u == 0x066B) {
      c = QChar(u'.');
    } else if (u == 0x066C) {
      c = QChar(u',');
    } else if (u == 0x066A) {
      c = QChar(u'%');
    }
  }
  return out;
}

QStyle* createAppStyle() { return new AppStyle; }

}  // namespace kv::bidi
