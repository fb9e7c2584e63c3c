#include "foundation/widgets/page_header.h"

#include "foundation/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kv {

PageHeader::PageHeader(const QString& title, QWidget* parent) : QWidget(parent) {
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("backButton"));
  back->setAutoRaise(true);
  // "arrow_back" of the icon font.
  QFont icons(QStringLiteral("Material Icons"));
  icons.setPixelSize(28);
  back->setFont(icons);
  back->setText(QString(QChar(0xE5C4)));
  connect(back, &QToolButton::clicked, this, &PageHeader::backRequested);
  layout->addWidget(back);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(theme.font(TextRole::headlineSmall));
  layout->addWidget(title_, 1);
}

void PageHeader::setTitle(const QString& title) { title_->setText(title); }

}  // namespace kv
