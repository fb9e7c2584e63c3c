#include "foundation/widgets/markdown_view.h"

#include "foundation/log.h"
#include "foundation/platform/platform.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>

namespace kv {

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
  setSelectable(true);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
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
  document_->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
  applyThemeStyles();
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

void MarkdownView::applyThemeStyles() {
  const AppTheme& theme = AppTheme::current();
  QPalette p = palette();
  p.setColor(QPalette::Text, theme.colors().onSurface);
  p.setColor(QPalette::Base, theme.colors().surface);
  // The secondary colour is dark: on the dark surface links take the primary colour.
  p.setColor(QPalette::Link, theme.colors().brightness == Brightness::dark ? theme.colors().primary
                                                                            : theme.colors().secondary);
  setPalette(p);
  // Headings take the theme's heading styles instead of the importer's fixed sizes.
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level <= 0) continue;
    const TextRole role = level == 1 ? TextRole::headlineSmall : level == 2 ? TextRole::titleLarge : TextRole::titleMedium;
    const QFont font = theme.font(role);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setProperty(QTextFormat::FontSizeAdjustment, 0);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
}

}  // namespace kv
