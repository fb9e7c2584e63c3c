#pragma once
// Markdown shown inside the application: rendered by QTextDocument with the theme's styles,
// raw HTML shown as text, nothing loaded from outside (images and other resources stay empty),
// and a web or mail link opens only when the user clicks it.
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <memory>

namespace kv {

namespace platform {
class UrlOpener;
}

// Start-up registers one in serviceLocator around the platform's URL opener.
class LinkOpener {
 public:
  explicit LinkOpener(std::shared_ptr<platform::UrlOpener> opener) : opener_(std::move(opener)) {}
  bool open(const QUrl& url) const;

 private:
  std::shared_ptr<platform::UrlOpener> opener_;
};

using LinkHandler = std::function<void(const QUrl&)>;
// Opens through the registered LinkOpener; without one the link is only logged.
LinkHandler defaultLinkHandler();

// A document that refuses every resource (images, style sheets), local or remote.
class MarkdownDocument : public QTextDocument {
  Q_OBJECT
 public:
  using QTextDocument::QTextDocument;
  int refusedResources() const { return refused_; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  int refused_ = 0;
};

class MarkdownView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit MarkdownView(QWidget* parent = nullptr);

  // Renders `markdown` with the current theme's text styles; an empty text gives an empty view.
  void setMarkdownText(const QString& markdown);
  const QString& markdownText() const { return markdown_; }
  void setSelectable(bool selectable);
  bool isSelectable() const { return selectable_; }
  // Empty: defaultLinkHandler().
  void setLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }
  MarkdownDocument* markdownDocument() const { return document_; }
  // The height the rendered document needs at the view's width.
  int documentHeight() const;
  // The width of the document's longest line, unwrapped.
  int naturalWidth() const;
  // A box of `size` whatever the document's length; a longer document scrolls inside it.
  void fixBox(QSize size);
  // `width` wide and as tall as the document at that width, up to `mostHeight`, past which it
  // scrolls.
  void fitToWidth(int width, int mostHeight);

 signals:
  void linkActivated(const QUrl& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyThemeStyles();

  MarkdownDocument* document_;
  QString markdown_;
  bool selectable_ = true;
  LinkHandler linkHandler_;
};

}  // namespace kv
