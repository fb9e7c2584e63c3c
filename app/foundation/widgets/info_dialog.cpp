#include "foundation/widgets/info_dialog.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr int kContentWidth = 500;
constexpr int kMaxContentHeight = 600;
constexpr char16_t kInfoGlyph = 0xE88E;  // "info" of the Material Icons font
}  // namespace

InfoDialog::InfoDialog(const QString& title, const QString& explanation, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("infoDialog"));
  setWindowTitle(title);
  setModal(true);
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  title_ = new QLabel(title, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setFont(theme.font(TextRole::headlineSmall));
  layout->addWidget(title_);

  view_ = new MarkdownView(this);
  view_->setSelectable(true);
  view_->setFixedWidth(kContentWidth);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setMarkdownText(explanation);
  view_->document()->setTextWidth(kContentWidth);
  view_->setFixedHeight(std::min(kMaxContentHeight, view_->documentHeight() + 8));
  layout->addWidget(view_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  connectCloseAction(close_);
  actions->addWidget(close_);
  layout->addLayout(actions);
}

InfoButton::InfoButton(QString title, QString explanation, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), explanation_(std::move(explanation)) {
  setObjectName(QStringLiteral("infoButton"));
  QFont icons(QStringLiteral("Material Icons"));
  icons.setPixelSize(24);
  setFont(icons);
  setText(QString(QChar(kInfoGlyph)));
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setToolTip(title_);
  connect(this, &QToolButton::clicked, this, &InfoButton::showDialog);
}

void InfoButton::showDialog() {
  auto* dialog = new InfoDialog(title_, explanation_, window());
  if (!openDialogFrom(this, dialog, navigator_)) return;
  dialog_ = dialog;
  emit dialogOpened(dialog);
}

}  // namespace kv
