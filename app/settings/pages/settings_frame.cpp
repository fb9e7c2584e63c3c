#include "settings/pages/settings_frame.h"

#include "foundation/bidi_text.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "settings/editor/printer_settings_editor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kSaveButtonSize = 56;
// A page title's indent from the start of its header, and the back arrow's when it stands first.
constexpr int kTitleIndent = 16;
constexpr int kBackIndent = 4;
constexpr int kSaveButtonMargin = 16;

// The floating save button: its ring lies inside its face, in the glyph's colour. On its edge no
// one colour read on both the pale fill and the dark theme's surface.
class SaveButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    if (!showsKeyboardFocus(this)) return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()).adjusted(4, 4, -4, -4), 2,
                   focusRingOn(AppTheme::current().colors().primaryContainer));
  }
};

}  // namespace

// ---- SettingValueComparison -------------------------------------------------------------------

SettingValueComparison::SettingValueComparison(const QString& first, const QString& second, QWidget* parent)
    : QLabel(parent) {
  setObjectName(QStringLiteral("settingValueComparison"));
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setValues(first, second);
}

void SettingValueComparison::setValues(const QString& first, const QString& second) {
  first_ = first;
  second_ = second;
  const AppLocalizations& l10n = AppLocalizations::of(parentWidget() ? parentWidget() : this);
  // A rich label lays its text out itself: "48 °C" keeps its unit after its number right to left.
  setText(QStringLiteral("<b>%1</b>%2<br><b>%3</b>%4")
              .arg(l10n.settings_general_saved().toHtmlEscaped(), bidi::leftToRightValue(first).toHtmlEscaped(),
                   l10n.settings_general_current().toHtmlEscaped(), bidi::leftToRightValue(second).toHtmlEscaped()));
}

// ---- SettingsPageHeader -----------------------------------------------------------------------

SettingsPageHeader::SettingsPageHeader(const QString& title, const QString& description, bool topLevel, QWidget* parent)
    : QWidget(parent), topLevel_(topLevel) {
  setObjectName(QStringLiteral("settingsPageHeader"));
  auto* layout = new QHBoxLayout(this);
  setStartEndMargins(layout, {kTitleIndent, 8, 8, 8});
  layout->setSpacing(4);
  if (!topLevel) {
    // The arrow points where the previous page lies: to the right in a right-to-left layout, as
    // the page header's does.
    back_ = glyphToolButton(kv::isRightToLeft(this) ? glyph::arrowForward : glyph::arrowBack,
                            QStringLiteral("backButton"), {}, this);
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] {
      emit backRequested();
      if (SettingsNavigator* navigator = SettingsNavigator::of(this)) navigator->maybePop();
    });
    layout->addWidget(back_);
  }
  // One line where the page has the room; a long title wraps in a narrow page instead of being cut.
  title_ = makePageTitle(title, TextRole::titleLarge, this, QStringLiteral("settingsPageTitle"));
  layout->addWidget(title_);
  if (!description.isEmpty()) {
    info_ = new InfoButton(title, description, this);
    layout->addWidget(info_);
  }
  layout->addStretch(1);
}

void SettingsPageHeader::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateBackArrow();
  if (SettingsNavigator* navigator = SettingsNavigator::of(this)) {
    connect(navigator, &SettingsNavigator::routesChanged, this, &SettingsPageHeader::updateBackArrow,
            Qt::UniqueConnection);
  }
}

void SettingsPageHeader::updateBackArrow() {
  if (back_ == nullptr) return;
  const SettingsNavigator* navigator = SettingsNavigator::of(this);
  const bool canGoBack = navigator != nullptr && navigator->canGoBack();
  back_->setVisible(canGoBack);
  // Without its arrow a sub-page's title stands where a top-level page's does.
  setStartEndMargins(layout(), {canGoBack ? kBackIndent : kTitleIndent, 8, 8, 8});
}

// ---- Save button and sub-page -----------------------------------------------------------------

QToolButton* makeFloatingSaveButton(PrinterSettingsEditor& editor, QWidget* parent) {
  auto* save = new SaveButton(parent);
  save->setObjectName(QStringLiteral("saveSettingsButton"));
  setGlyphFont(save, 28);
  setRole(save, roles::tonalButton);
  save->setText(glyphText(glyph::save));
  save->setToolTip(AppLocalizations::of(parent).general_save());
  save->setFixedSize(kSaveButtonSize, kSaveButtonSize);
  save->setCursor(Qt::PointingHandCursor);
  QObject::connect(save, &QToolButton::clicked, &editor, [&editor] { editor.applyToPrinter(); });
  auto show = [save, &editor] { save->setVisible(editor.hasUnsavedChanges()); };
  QObject::connect(&editor, &PrinterSettingsEditor::changed, save, show);
  show();
  return save;
}

SettingsSubPage::SettingsSubPage(QString pageId, const QString& title, const QString& description, QWidget* page,
                                 PrinterSettingsEditor* editor, QWidget* parent)
    : QWidget(parent), pageId_(std::move(pageId)), page_(page) {
  setObjectName(QStringLiteral("settingsSubPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new SettingsPageHeader(title, description, false, this);
  layout->addWidget(header_);
  page_->setParent(this);
  layout->addWidget(page_, 1);
  if (guarded()) {
    // The save button's corner stays free: the page ends above it, so no field is ever under it,
    // however the page is scrolled (kept while the button is hidden, so nothing jumps).
    layout->addSpacing(kSaveButtonSize + kSaveButtonMargin);
    editor_ = &storeOrLocated(editor);
    save_ = makeFloatingSaveButton(*editor_, this);
    save_->raise();
    connect(editor_, &PrinterSettingsEditor::changed, this, &SettingsSubPage::placeSaveButton);
  }
  placeSaveButton();
}

void SettingsSubPage::willPop(std::function<void(bool mayPop)> done) {
  if (!guarded() || !editor_) {
    done(true);
    return;
  }
  editor_->confirmDiscardChanges(this, std::move(done));
}

void SettingsSubPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSaveButton();
}

void SettingsSubPage::placeSaveButton() {
  if (save_ == nullptr) return;
  save_->move(width() - kSaveButtonSize - kSaveButtonMargin, height() - kSaveButtonSize - kSaveButtonMargin);
  save_->raise();
}

// ---- SettingsNavigator ------------------------------------------------------------------------

SettingsNavigator::SettingsNavigator(const QString& initialRoute, RouteBuilder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
  setObjectName(QStringLiteral("settingsNavigator"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  pushNamed(initialRoute);
}

bool SettingsNavigator::pushNamed(const QString& route) {
  QWidget* page = builder_ ? builder_(route, this) : nullptr;
  if (page == nullptr) return false;
  pages_.emplace_back(page);
  routes_ << route;
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
  emit routesChanged();
  return true;
}

void SettingsNavigator::maybePop(std::function<void(bool popped)> done) {
  if (!canGoBack()) {
    if (done) done(false);
    return;
  }
  QPointer<QWidget> top = pages_.back();
  auto pop = [this, top, done](bool mayPop) {
    const bool stillTop = top && !pages_.empty() && pages_.back() == top;
    if (!mayPop || !stillTop) {
      if (done) done(false);
      return;
    }
    pages_.pop_back();
    routes_.removeLast();
    stack_->removeWidget(top);
    top->deleteLater();
    if (!pages_.empty() && pages_.back()) stack_->setCurrentWidget(pages_.back());
    emit routesChanged();
    if (done) done(true);
  };
  if (auto* guard = dynamic_cast<PopGuard*>(top.data())) {
    guard->willPop(pop);
  } else {
    pop(true);
  }
}

QWidget* SettingsNavigator::currentPage() const { return pages_.empty() ? nullptr : pages_.back().data(); }

SettingsNavigator* SettingsNavigator::of(const QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<SettingsNavigator*>(w)) return navigator;
  }
  return nullptr;
}

}  // namespace kv
