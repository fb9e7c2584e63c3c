#include "foundation/widgets/markdown_view.h"

#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/platform/platform.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/focus_ring.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kv {

namespace {

// A right-to-left paragraph would move a sign, dot or unit of a Latin run to its other end
// ("46°C" as "C°46"): each run of a paragraph that holds a right-to-left letter is isolated.
// Fragments are replaced from the last, so the positions of the earlier ones stay valid.
void isolateRightToLeftRuns(QTextDocument* document) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const bool rightToLeft = std::any_of(text.begin(), text.end(), [](QChar c) {
      return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    if (!rightToLeft) continue;
    // The paragraph's direction is its first strong letter's, also one inside an isolate
    // ("5GHz" of the Wi-Fi notice): a paragraph with right-to-left words reads right to left.
    QTextBlockFormat direction;
    direction.setLayoutDirection(Qt::RightToLeft);
    QTextCursor(block).mergeBlockFormat(direction);
    std::vector<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
    for (auto it = fragments.rbegin(); it != fragments.rend(); ++it) {
      const QString original = it->text();
      if (original.contains(QChar::ObjectReplacementCharacter)) continue;
      const QString isolated = bidi::isolateRuns(original);
      if (isolated == original) continue;
      QTextCursor cursor(document);
      cursor.setPosition(it->position());
      cursor.setPosition(it->position() + it->length(), QTextCursor::KeepAnchor);
      cursor.insertText(isolated, it->charFormat());
    }
  }
}

}  // namespace

bool LinkOpener::open(const QUrl& url) const { return opener_ != nullptr && opener_->openUrl(url); }

LinkHandler defaultLinkHandler() {
  return [](const QUrl& url) {
    ServiceLocator& locator = serviceLocator();
    if (locator.isRegistered<LinkOpener>()) {
      if (!locator.get<LinkOpener>().open(url)) Logger("MarkdownView").warning("Could not open " + url.toString());
      return;
    }
    Logger("MarkdownView").warning("No link opener for " + url.toString());
  };
}

QVariant MarkdownDocument::loadResource(int type, const QUrl& name) {
  Q_UNUSED(type);
  Q_UNUSED(name);
  ++refused_;
  return {};
}

MarkdownView::MarkdownView(QWidget* parent) : QTextBrowser(parent), document_(new MarkdownDocument(this)) {
  setDocument(document_);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // A document is read, never typed into: no caret, also while its text is selected by keys.
  setCursorWidth(0);
  setSelectable(true);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // Documents may come from the printer or the cloud: only web and mail links leave the app.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto")) {
      Logger("MarkdownView").warning("Link not opened: " + url.toString());
      return;
    }
    emit linkActivated(url);
    if (linkHandler_) {
      linkHandler_(url);
    } else {
      defaultLinkHandler()(url);
    }
  });
}

void MarkdownView::setMarkdownText(const QString& markdown) {
  markdown_ = markdown;
  const AppTheme& theme = AppTheme::current();
  document_->setDefaultFont(theme.font(TextRole::bodyMedium));
  // Raw HTML stays text: it could style or hide parts of a document that comes from outside.
  document_->setMarkdown(
      markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
  isolateRightToLeftRuns(document_);
  applyThemeStyles();
  // Restyling moved cursors through the document: show it from its start.
  moveCursor(QTextCursor::Start);
}

void MarkdownView::paintEvent(QPaintEvent* event) {
  // The document drawn as QTextEdit draws it, but without the text cursor: even zero pixels
  // wide, its direction flag stood as a small arrow at the first heading of a right-to-left
  // document once the view had the focus. A selection (also a link reached by keys) shows.
  QPainter content(viewport());
  const int x = isRightToLeft() ? horizontalScrollBar()->maximum() - horizontalScrollBar()->value()
                                : horizontalScrollBar()->value();
  const int y = verticalScrollBar()->value();
  content.translate(-x, -y);
  const QRect clip = event->rect().translated(x, y);
  content.setClipRect(clip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.clip = clip;
  context.cursorPosition = -1;
  const QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) {
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = cursor;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    selection.format.setBackground(palette().brush(group, QPalette::Highlight));
    selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
    context.selections << selection;
  }
  document()->documentLayout()->draw(&content, context);
  content.end();
  // The document shows no focus of its own: reached with Tab, the view rings its page.
  if (!showsKeyboardFocus(this)) return;
  QPainter painter(viewport());
  paintFocusRing(painter, QRectF(viewport()->rect()), 2, focusRingOn(palette().color(QPalette::Window)));
}

void MarkdownView::focusInEvent(QFocusEvent* event) {
  QTextBrowser::focusInEvent(event);
  viewport()->update();
}

void MarkdownView::focusOutEvent(QFocusEvent* event) {
  QTextBrowser::focusOutEvent(event);
  viewport()->update();
}

void MarkdownView::setSelectable(bool selectable) {
  selectable_ = selectable;
  Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
  if (selectable) flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  setTextInteractionFlags(flags);
}

int MarkdownView::documentHeight() const {
  return static_cast<int>(document_->documentLayout()->documentSize().height() + 0.5);
}

int MarkdownView::naturalWidth() const {
  std::unique_ptr<QTextDocument> unwrapped(document_->clone());
  unwrapped->setTextWidth(-1);
  return static_cast<int>(std::ceil(unwrapped->idealWidth())) + 1;
}

void MarkdownView::fixBox(QSize size) {
  document_->setTextWidth(size.width());
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFixedSize(size);
}

void MarkdownView::fitToWidth(int width, int mostHeight) {
  document_->setTextWidth(width);
  const int height = documentHeight();
  if (height <= mostHeight) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedSize(width, std::max(1, height));
    return;
  }
  // A longer text scrolls.
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFixedSize(width, mostHeight);
}

void MarkdownView::applyThemeStyles() {
  const AppTheme& theme = AppTheme::current();
  QPalette p = palette();
  p.setColor(QPalette::Text, theme.colors().onSurface);
  p.setColor(QPalette::Base, theme.colors().surface);
  // The secondary colour is dark: on the dark surface links take the primary colour.
  p.setColor(QPalette::Link,
             theme.colors().brightness == Brightness::dark ? theme.colors().primary : theme.colors().secondary);
  setPalette(p);
  // Headings take the theme's heading styles instead of the importer's fixed sizes.
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level <= 0) continue;
    const TextRole role = level == 1   ? TextRole::headlineSmall
                          : level == 2 ? TextRole::titleLarge
                                       : TextRole::titleMedium;
    const QFont font = theme.font(role);
    // The importer's size adjustment would scale the default size again: replace it, per
    // fragment, so linked or italic parts of a heading keep their own formats.
    std::vector<std::pair<QTextFragment, QTextCharFormat>> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it) fragments.emplace_back(it.fragment(), it.fragment().charFormat());
    for (auto& [fragment, format] : fragments) {
      format.clearProperty(QTextFormat::FontSizeAdjustment);
      format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
      format.setFontWeight(font.weight());
      QTextCursor cursor(document_);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
}

}  // namespace kv
