/*
 * Lays out a back button and a title in one row; the button's click is only passed on as
 * backRequested, so whoever shows the page decides what going back does.
 */
#include "foundation/widgets/page_header.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"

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
  // The arrow points where the previous page lies: to the right in a right-to-left layout.
  back->setIcon(
      glyphIcon(kIconsFontFamily, glyph::arrowBack, 28, {theme.colors().onSurface, {}, {}}, kv::isRightToLeft(parent)));
  back->setIconSize(QSize(28, 28));
  // The translation is looked up through the parent when there is one, otherwise through the
  // header itself.
  back->setToolTip(AppLocalizations::of(parent ? static_cast<const QObject*>(parent) : this).general_back());
  connect(back, &QToolButton::clicked, this, &PageHeader::backRequested);
  layout->addWidget(back);
  title_ = makePageTitle(title, TextRole::headlineSmall, this, QStringLiteral("pageTitle"));
  // Stretch 1 gives the title all the width the button leaves, so the button stays at the start
  // edge.
  layout->addWidget(title_, 1);
}

void PageHeader::setTitle(const QString& title) { title_->setText(title); }

}  // namespace kv
