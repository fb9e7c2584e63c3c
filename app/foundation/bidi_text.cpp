#include "foundation/bidi_text.h"

#include <QPainter>
#include <QProxyStyle>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

namespace kv::bidi {
namespace {

const QChar kFirstStrongIsolate(0x2068);
const QChar kPopDirectionalIsolate(0x2069);

// A run starts with a letter or digit (or a sign or dot right before one), may hold joiners
// inside, ends with a letter, digit or a unit sign, and goes on over single blanks to the next
// word of the same kind or to a unit sign ("75 %").
const QRegularExpression& runPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      "(?:[-+\\x{2212}.](?=[0-9A-Za-z\\x{00C0}-\\x{024F}]))?"
      "[0-9A-Za-z\\x{00C0}-\\x{024F}]"
      "(?:[0-9A-Za-z\\x{00C0}-\\x{024F}.,:/_\\x{00D7}'\"\\-+]*[0-9A-Za-z\\x{00C0}-\\x{024F}\"'])?"
      "(?:\\x{00B0}[CF]?|%)?"
      "(?: (?:[-+\\x{2212}]?[0-9A-Za-z\\x{00C0}-\\x{024F}]"
      "(?:[0-9A-Za-z\\x{00C0}-\\x{024F}.,:/_\\x{00D7}'\"\\-+]*[0-9A-Za-z\\x{00C0}-\\x{024F}\"'])?(?:\\x{00B0}[CF]?|%)?"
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

class AppStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole) const override {
    const bool rightToLeft = painter != nullptr && drawsRightToLeft(painter->layoutDirection(), text);
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, rightToLeft ? isolateRuns(text) : text,
                              textRole);
  }
};

}  // namespace

QString isolate(const QString& text) { return kFirstStrongIsolate + text + kPopDirectionalIsolate; }

QString isolateRuns(const QString& text) {
  if (text.isEmpty()) return text;
  QString out;
  out.reserve(text.size() + 8);
  qsizetype from = 0;
  auto it = runPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).mid(from, match.capturedStart() - from);
    out += isolate(match.captured());
    from = match.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

QString latinDigits(const QString& text) {
  QString out = text;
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
