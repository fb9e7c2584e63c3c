#include "foundation/widgets/label.h"

#include "foundation/bidi_text.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/glyphs.h"

#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// A usable control's quiet text keeps its colour; a disabled one's fades to this share of it.
constexpr double kDisabledOpacity = 0.38;

// `role`'s style in `theme`, never smaller than the body text.
QFont roleFont(const AppTheme& theme, TextRole role) {
  TextStyle style = theme.text()[role];
  style.size = std::max(style.size, theme.text()[TextRole::bodyMedium].size);
  return style.font(theme.fontFamily());
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, color);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
  label->setPalette(palette);
}

// Whether `text` stands on one line `width` wide as a wrapping label lays it out.
bool fitsOnOneLine(const QString& text, const QFont& font, Qt::LayoutDirection direction, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines <= 1;
}

// The width each line of a label's text needs as the application's style draws it. Its advance
// is not enough: the line also takes in its last glyph's overhang (an Arabic word's end), and a
// right-to-left label draws its Latin runs isolated.
int lineWidthOf(const QLabel* label) {
  const QString drawn = bidi::paintedText(label->text(), label->layoutDirection());
  const QFontMetricsF metrics(label->font());
  int widest = 0;
  for (const QString& line : drawn.split(QLatin1Char('\n'))) {
    int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(line)));
    const int most = width + 2 * static_cast<int>(std::ceil(metrics.height()));
    while (width < most && !fitsOnOneLine(line, label->font(), label->layoutDirection(), width)) ++width;
    widest = std::max(widest, width);
  }
  return widest;
}

// A word-wrapped label's own size hint breaks a short text into two or three lines to look
// compact; a title asks for its line instead and keeps wrapping for a narrow row.
class PageTitle : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int line = lineWidthOf(this) + 2 * margin() + m.left() + m.right();
    return {line, heightForWidth(line)};
  }
};

}  // namespace

QLabel* makePageTitle(const QString& text, TextRole size, QWidget* parent, const QString& objectName) {
  auto* label = new PageTitle(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(AppTheme::current().font(size));
  label->setWordWrap(true);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QLabel* makeDialogTitle(const QString& text, QWidget* parent, const QString& objectName) {
  return makeLabel(LabelRole::title, text, parent, objectName);
}

QLabel* makeTextLabel(TextRole size, const QString& text, QWidget* parent, const QString& objectName) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(AppTheme::current().font(size));
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

void setTextRole(QWidget* widget, TextRole size, std::optional<QFont::Weight> weight) {
  if (widget == nullptr) return;
  QFont font = AppTheme::current().font(size);
  if (weight) font.setWeight(*weight);
  widget->setFont(font);
}

void setTextWeight(QWidget* widget, QFont::Weight weight) {
  if (widget == nullptr) return;
  QFont font = widget->font();
  font.setWeight(weight);
  widget->setFont(font);
}

void setTextPixelSize(QWidget* widget, int pixelSize) {
  if (widget == nullptr) return;
  QFont font = widget->font();
  font.setPixelSize(pixelSize);
  widget->setFont(font);
}

void setTextPointSize(QWidget* widget, double pointSize) {
  if (widget == nullptr) return;
  QFont font = widget->font();
  font.setPointSizeF(pointSize);
  widget->setFont(font);
}

void setTextStrikeOut(QWidget* widget, bool struck) {
  if (widget == nullptr) return;
  QFont font = widget->font();
  font.setStrikeOut(struck);
  widget->setFont(font);
}

void setButtonTextStyle(QWidget* widget) {
  if (widget == nullptr) return;
  const AppTheme& theme = AppTheme::current();
  widget->setFont(theme.buttonTextStyle().font(theme.fontFamily()));
}

QLabel* makeGlyphLabel(char32_t glyph, int pixelSize, QWidget* parent, const QString& objectName) {
  auto* label = new QLabel(glyphText(glyph), parent);
  label->setFont(glyphFont(kIconsFontFamily, pixelSize));
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QLabel* makePictureLabel(const QPixmap& picture, QWidget* parent, const QString& objectName) {
  auto* label = new QLabel(parent);
  label->setPixmap(picture);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

void setGlyphFont(QWidget* widget, int pixelSize) {
  if (widget != nullptr) widget->setFont(glyphFont(kIconsFontFamily, pixelSize));
}

QLabel* makeLabel(LabelRole role, const QString& text, QWidget* parent, const QString& objectName) {
  const AppTheme& theme = AppTheme::current();
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  label->setWordWrap(role != LabelRole::value);
  switch (role) {
    case LabelRole::title:
      markDialogTitle(label);
      break;
    case LabelRole::section:
      label->setFont(roleFont(theme, TextRole::titleMedium));
      break;
    case LabelRole::body:
    case LabelRole::value:
      break;
    case LabelRole::caption: {
      label->setFont(roleFont(theme, TextRole::bodySmall));
      QPalette palette = label->palette();
      QColor faded = theme.colors().onSurface;
      faded.setAlphaF(kDisabledOpacity);
      palette.setColor(QPalette::Disabled, QPalette::WindowText, faded);
      label->setPalette(palette);
      setTextColor(label, theme.colors().onSurface);
      break;
    }
    case LabelRole::error:
      setTextColor(label, theme.readable().error);
      break;
  }
  return label;
}

}  // namespace kv
