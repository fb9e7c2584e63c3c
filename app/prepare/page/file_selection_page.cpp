#include "prepare/page/file_selection_page.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"

#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace kv {

FileSelectionPage::FileSelectionPage(FileSelectionPageStores stores, QWidget* parent)
    : QWidget(parent), settings_(&storeOrLocated(stores.prepare.settings)), stores_(std::move(stores)) {
  setObjectName(QStringLiteral("fileSelectionPage"));
  // The panel and the list live as long as the page: a turn of the screen re-places them, and
  // the panel's engine-handle request is made once.
  prepare_ = new PreparePage(stores_.prepare, this);
  if (!settings_->offlineMode()) list_ = new PrintFileList(stores_.list, this);
  bar_ = new PreviewInfoBar(stores_.bar, this);
  // Above the panel and the list, in the corner their insets leave free.
  bar_->raise();
  connect(settings_, &AppSettings::changed, this, [this] {
    // Offline mode is read when the page is built; pages are rebuilt when settings change.
    if (settings_->offlineMode() && list_) {
      delete list_;
      list_ = nullptr;
    } else if (!settings_->offlineMode() && !list_) {
      list_ = new PrintFileList(stores_.list, this);
      list_->show();
      bar_->raise();
    }
    place();
  });
  connect(bar_, &PreviewInfoBar::refreshed, this, &FileSelectionPage::place);
  connect(prepare_, &PreparePage::warningChanged, this, &FileSelectionPage::place);
}

void FileSelectionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// The bar's size hint follows its texts a turn of the event loop after they change ("2,820 x
// 2,120 mm" is wider than "282 x 212 mm"): its new hint arrives here as a layout request.
bool FileSelectionPage::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) place();
  return handled;
}

void FileSelectionPage::place() {
  const int w = width();
  const int h = height();
  // Laid out left to right; a right-to-left window mirrors the places, as a layout would.
  const auto place = [this](QWidget* widget, const QRect& leftToRight) {
    widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), leftToRight));
  };
  if (!list_) {
    place(prepare_, QRect(0, 0, std::max(0, w - 44), std::max(0, h - 44)));
  } else if (w >= h) {
    const int listWidth = w / 2;
    place(prepare_, QRect(0, 0, w - listWidth, std::max(0, h - 44)));
    place(list_, QRect(w - listWidth, 0, listWidth, h));
  } else {
    const int listHeight = std::max(0, h / 2 - 44);
    place(prepare_, QRect(0, 0, std::max(0, w - 44), h - listHeight));
    place(list_, QRect(0, h - listHeight, w, listHeight));
  }
  const QSize hint = bar_->sizeHint();
  const int barWidth = std::min(w, hint.width());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  bar_->setGeometry(rtl ? 0 : w - barWidth, 0, barWidth, hint.height());
  // The low-resolution warning stands in the panel's top corner; where the bar lies over that
  // corner (an upright or a right-to-left screen), the warning moves down below the bar.
  if (QWidget* warning = prepare_->lowResolutionWarning()) {
    const int x = rtl ? std::max(0, prepare_->width() - warning->width()) : 0;
    const QRect inCorner(prepare_->mapTo(this, QPoint(x, 0)), warning->size());
    const bool covered =
        warning->isVisibleTo(prepare_) && bar_->isVisibleTo(this) && bar_->geometry().intersects(inCorner);
    prepare_->setWarningTop(covered ? bar_->geometry().bottom() + 1 + 8 - prepare_->y() : 0);
  }
}

}  // namespace kv
