/*
 * Shows the files the printer reports, lets the user choose one and sort them, and offers a menu
 * to delete or download the uploaded ones. The list listens to the printer, the settings and the
 * selection; their notifications lead to one rebuild, which returns early when nothing it shows
 * has changed. Otherwise it drops the old content and builds a firmware notice, a spinner, a
 * message or two pages of tiles under a sort field. Data flows one way: a tile only writes to the
 * shared selection or sends a delete command, and the list changes when the selection or the
 * printer reports back.
 */
#include "prepare/page/print_file_list.h"

#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/section_pager.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "l10n/app_localizations.h"
#include "prepare/page/file_intake.h"
#include "prepare/info/preview_info_bar.h"
#include "printer/printer_model.h"
#include "printer/protocol/codec.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// The outer size with the frame: 2 on each side leaves 44 for the image.
constexpr int kThumbnail = 48;

const Logger& listLogger() {
  static const Logger logger(QStringLiteral("PrintFileList"));
  return logger;
}

// The colour is read when the icon is made, so each newly opened menu follows the theme of that
// moment.
QIcon listIcon(char32_t glyph) {
  return glyphIcon(kIconsFontFamily, glyph, 22, {AppTheme::current().colors().onSurface, {}, {}});
}

// Null is a valid result: the list then marks no file, sorts by order 0 and connects no selection
// signals.
PrintFileSelection* selectionOrRegistered(PrintFileSelection* given) {
  if (given) return given;
  return serviceLocator().isRegistered<PrintFileSelection>() ? &serviceLocator().get<PrintFileSelection>() : nullptr;
}

// Called at each download and not once at construction, so an opener registered after the list was
// built is still found.
LinkOpener* openerOrRegistered(LinkOpener* given) {
  if (given) return given;
  return serviceLocator().isRegistered<LinkOpener>() ? &serviceLocator().get<LinkOpener>() : nullptr;
}

// A width given in the stores wins over the window's. A widget that is its own window answers with
// its own width, as there is nothing larger to measure.
int screenWidthOf(const PrintFileListStores& stores, const QWidget* widget) {
  if (stores.screenWidth) return *stores.screenWidth;
  const QWidget* top = widget->window();
  return top && top != widget ? top->width() : widget->width();
}

// The printer's preview, clipped round, in a round frame 2 wide: white for a white file.
class RoundThumbnail : public QWidget {
 public:
  RoundThumbnail(const QString& fileId, bool white, PrinterModel* printer, QWidget* parent)
      : QWidget(parent), white_(white) {
    setObjectName(QStringLiteral("fileThumbnail"));
    setFixedSize(kThumbnail, kThumbnail);
    PreviewViewOptions options;
    options.width = kThumbnail - 4;
    // No fallback: a preview that cannot be had shows the error icon.
    QWidget* image = printer->printerPreviewImage(fileId, options, this);
    image->setGeometry(2, 2, kThumbnail - 4, kThumbnail - 4);
    // The mask is in the image's own coordinates, hence from 0, 0. A child paints over its parent,
    // so without the mask the square corners of the image would cover the ring at the diagonals.
    image->setMask(QRegion(0, 0, kThumbnail - 4, kThumbnail - 4, QRegion::Ellipse));
  }
  bool whiteFrame() const { return white_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Previews are drawn for a light wall: on the dark surface their dark marks (a logo's
    // wordmark) vanished through the transparent parts, so they get a light backing there.
    if (AppTheme::current().colors().brightness == Brightness::dark) {
      // The backing has the same circle as the masked image, so it shows only through the image's
      // transparent parts and never outside the frame.
      p.setPen(Qt::NoPen);
      p.setBrush(AppTheme::light().colors().surfaceVariant);
      p.drawEllipse(QRectF(2, 2, kThumbnail - 4, kThumbnail - 4));
    }
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its outline: 2 wide on a circle inset by 1 it covers the outer 2 pixels
    // and ends where the image begins.
    p.setPen(QPen(white_ ? Qt::white : Qt::black, 2));
    p.drawEllipse(QRectF(1, 1, kThumbnail - 2, kThumbnail - 2));
    // A white ring alone vanished on the white surface and left the file without a frame: its
    // outer edge keeps the black of the others' frame, so every thumbnail has one outline.
    if (white_) {
      // Drawn after the white ring to lie on top of it: 1 wide and inset by 0.5, it takes the
      // outermost pixel and leaves one pixel of white inside.
      p.setPen(QPen(Qt::black, 1));
      p.drawEllipse(QRectF(0.5, 0.5, kThumbnail - 1, kThumbnail - 1));
    }
  }

 private:
  bool white_;
};

// A file's name on one line: what does not fit ends in "…"; text() keeps the whole name.
class ElidedTitle : public QLabel {
 public:
  explicit ElidedTitle(QWidget* parent) : QLabel(parent) {}
  // A label without word wrap asks for its whole text as minimum width, so a long name would widen
  // the row. With 0 here, only the minimum width set by the tile counts.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  // The name is shortened at each painting, for the width of that moment, so a resize needs no
  // other handling.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect area = contentsRect();
    // Right to left, one isolate: a name reads in its own direction with its words, commas and
    // ellipsis in its order; left alone, each Latin run between its commas would take the
    // window's order and the ellipsis its side.
    const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    const QString shown = layoutDirection() == Qt::RightToLeft ? bidi::isolate(elided) : elided;
    // The painting bypasses the label's own alignment, so the side is worked out here: leading
    // means left, and turns to right in a right-to-left window.
    style()->drawItemText(&p, area, QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter),
                          palette(), isEnabled(), shown, foregroundRole());
  }
};

// A band that fades the list's foot into the background; it takes no pointer input.
class FadeBand : public QWidget {
 public:
  explicit FadeBand(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fadeBand"));
    // The band lies over the lowest visible tiles; without this it would swallow the clicks and
    // wheel turns meant for them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(50);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour the list stands on, so the band fades into the page.
    QColor end = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : palette().color(QPalette::Window);
    QColor start = end;
    // The upper end is the same colour at alpha 0, so at half the band's height the tiles still
    // show through about half.
    start.setAlpha(0);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    p.fillRect(rect(), gradient);
  }
};

// Both factors are widened first, so the product is not formed in the fields' own type. Sheets of
// 200 by 300 and 300 by 200 both give 60000 and are then ordered by name.
double areaOf(const k5::filesystem::FileInfo& f) {
  return static_cast<double>(f.printwidth()) * static_cast<double>(f.printheight());
}

// Equal keys fall back to the name, then the id: the printer's map hands its files over in no
// fixed order, and two files of one date must not swap places between two showings.
template <class Key>
auto byKeyThenName(Key key, bool descending) {
  return [key, descending](const k5::filesystem::FileInfo& a, const k5::filesystem::FileInfo& b) {
    // The reference binds to a returned reference without copying, as for names, and keeps a
    // returned value alive for the comparison, as for areas.
    const auto& ka = key(a);
    const auto& kb = key(b);
    // Only the key's direction is turned round. Files a and b of the same time stand as a, b both
    // newest first and oldest first, because the fallback below always ascends.
    if (ka != kb) return descending ? kb < ka : ka < kb;
    if (a.filename() != b.filename()) return a.filename() < b.filename();
    return a.fileid() < b.fileid();
  };
}

}  // namespace

// Sorts in place. The order comes from a stored number, so it may lie outside the named cases; the
// files then keep the sequence in which they were handed in.
void sortPrintFiles(std::vector<k5::filesystem::FileInfo>& files, PrintFileOrder order) {
  using F = k5::filesystem::FileInfo;
  const auto time = [](const F& f) { return f.processingtime(); };
  // Names by character codes: the UTF-8 bytes order as the code points do.
  const auto name = [](const F& f) -> const std::string& { return f.filename(); };
  switch (order) {
    case PrintFileOrder::newestFirst:
      std::sort(files.begin(), files.end(), byKeyThenName(time, true));
      break;
    case PrintFileOrder::oldestFirst:
      std::sort(files.begin(), files.end(), byKeyThenName(time, false));
      break;
    case PrintFileOrder::nameAscending:
      std::sort(files.begin(), files.end(), byKeyThenName(name, false));
      break;
    case PrintFileOrder::nameDescending:
      std::sort(files.begin(), files.end(), byKeyThenName(name, true));
      break;
    case PrintFileOrder::largestAreaFirst:
      std::sort(files.begin(), files.end(), byKeyThenName(areaOf, true));
      break;
    case PrintFileOrder::smallestAreaFirst:
      std::sort(files.begin(), files.end(), byKeyThenName(areaOf, false));
      break;
    default:
      break;
  }
}

// ---- PrintFileTile --------------------------------------------------------------------------

PrintFileTile::PrintFileTile(k5::filesystem::FileInfo file, bool selected, bool withMenu, bool withDownload,
                             PrintFileListStores stores, QWidget* parent)
    : QFrame(parent), file_(std::move(file)), selected_(selected), withDownload_(withDownload), stores_(stores) {
  setObjectName(QStringLiteral("printFileTile"));
  setRole(this, roles::selectableTile);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(64);
  // The theme tints a selected tile and its title.
  setProperty("selected", selected_);
  auto* row = new QHBoxLayout(this);
  setStartEndMargins(row, {12, 8, 8, 8});
  row->setSpacing(16);
  // The thumbnail asks the printer for its preview while it is being constructed, so the printer
  // store must be set by now; PrintFileTileList fills it before it makes the tiles.
  row->addWidget(new RoundThumbnail(fileId(), file_.iswhite(), stores_.printer, this));
  const QString name = QString::fromStdString(file_.filename());
  title_ = new ElidedTitle(this);
  title_->setObjectName(QStringLiteral("fileTitle"));
  setRole(title_, roles::tileTitle);
  title_->setTextFormat(Qt::PlainText);
  // Tooltips read markup when they look like it: always markup, the name escaped into it.
  title_->setToolTip(QStringLiteral("<p style=\"white-space:pre\">") + name.toHtmlEscaped() + QStringLiteral("</p>"));
  // The name's wish for width is ignored and it takes what the thumbnail and the menu button
  // leave, but no less than the 40 below.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title_->setMinimumWidth(40);
  if (selected_) setTextWeight(title_, QFont::Bold);
  title_->setProperty("fullTitle", withoutLastExtension(name));
  title_->setText(withoutLastExtension(name));
  row->addWidget(title_, 1);
  // Without a menu the button stays null, which menuEntries takes as the sign that there are no
  // entries.
  if (withMenu) {
    menuButton_ = new IconButton(glyph::moreVert, QStringLiteral("fileMenuButton"), QString(), this, {.pixelSize = 22});
    connect(menuButton_, &QToolButton::clicked, this, &PrintFileTile::showMenu);
    row->addWidget(menuButton_);
  }
}

// Mirrors what showMenu would build, under the same conditions and with the same object names; the
// two have to change together.
QStringList PrintFileTile::menuEntries() const {
  if (!menuButton_) return {};
  QStringList entries{QStringLiteral("delete")};
  if (withDownload_) entries << QStringLiteral("download");
  return entries;
}

void PrintFileTile::showMenu() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("fileMenu"));
  // Each click builds a fresh menu. It goes when it closes, or earlier with its tile when the list
  // is rebuilt.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Menu texts take an ampersand as the mark of a shortcut letter, so the translated text is
  // escaped to show one as written.
  QAction* remove = menu->addAction(listIcon(glyph::delete_), escapeMnemonics(texts.general_delete()));
  remove->setObjectName(QStringLiteral("delete"));
  connect(remove, &QAction::triggered, this, &PrintFileTile::askDelete);
  if (withDownload_) {
    QAction* fetch =
        menu->addAction(listIcon(glyph::fileDownload), escapeMnemonics(texts.print_step_selectImage_download()));
    fetch->setObjectName(QStringLiteral("download"));
    connect(fetch, &QAction::triggered, this, &PrintFileTile::download);
  }
  menu_ = menu;
  // The position is the lower left corner of the button, in screen coordinates, so the menu opens
  // beneath it.
  popupWithFirstEntry(menu, menuButton_->mapToGlobal(QPoint(0, menuButton_->height())), menuButton_);
}

// The dialog belongs to the window and not to the tile: a report from the printer may rebuild the
// list and delete this tile while the question is still open. It takes its own copies of the id
// and the name for the same reason.
void PrintFileTile::askDelete() {
  auto* dialog =
      new DeletePrintFileDialog(fileId(), QString::fromStdString(file_.filename()), stores_.printer, window());
  openDialogFrom(this, dialog, stores_.navigator);
}

// The address is made from the name without its ending and the file id. Without a valid address or
// an opener the click ends in a log entry, and nothing is shown to the user.
void PrintFileTile::download() {
  const QUrl url =
      stores_.printer->printFileDownloadUrl(withoutLastExtension(QString::fromStdString(file_.filename())), fileId());
  if (!url.isValid()) {
    listLogger().warning(QStringLiteral("No download address for the printer address ") +
                         stores_.settings->printerUrl());
    return;
  }
  LinkOpener* opener = openerOrRegistered(stores_.opener);
  if (!opener) {
    listLogger().info(QStringLiteral("No URL opener for ") + url.toString(QUrl::FullyEncoded));
    return;
  }
  opener->open(url);
}

void PrintFileTile::mouseReleaseEvent(QMouseEvent* event) {
  // The tile receives the release even when the pointer has left it, so the position is tested:
  // pressing and then sliding off chooses nothing. Other buttons go on to the base class.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QFrame::mouseReleaseEvent(event);
    return;
  }
  select();
  event->accept();
}

void PrintFileTile::select() {
  // The selection's rule: another file starts at its first swath, the same keeps its start.
  if (stores_.selection) stores_.selection->selectFile(fileId());
}

void PrintFileTile::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A held key repeats, and only its first press selects. Arrow, Home and End keys do not get here
  // in a list, whose event filter takes them first.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
    select();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

void PrintFileTile::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!showsKeyboardFocus(this)) return;
  QPainter painter(this);
  paintFocusRing(painter, rect(), 8, focusRingOn(AppTheme::current().colors().surface));
}

// ---- PrintFileTileList ----------------------------------------------------------------------

PrintFileTileList::PrintFileTileList(std::vector<k5::filesystem::FileInfo> files, bool allowsMenu,
                                     std::optional<QString> selectedFileId, PrintFileListStores stores, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("printFileTileList"));
  // The stores are a copy, completed here before it is passed on: the tiles use the printer and
  // the settings without testing for null.
  stores.printer = &storeOrLocated(stores.printer);
  stores.settings = &storeOrLocated(stores.settings);
  // Asked once for all tiles. The same answer is part of PrintFileList's content key, so a
  // firmware change that alters it leads to a rebuild.
  const bool download = stores.printer->isFirmwareAtLeast(QString::fromLatin1(kDownloadFirmware));
  // Measured only at construction: after the window is resized, the tiles keep or lack their menu
  // until the next rebuild. The parent is measured because this widget has no size of its own yet.
  const bool narrow = screenWidthOf(stores, parent ? parent : this) < kNarrowListWidth;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("tileScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll_);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (auto& file : files) {
    // Must come before the next statement, which moves the file, and its id with it, into the
    // tile.
    const bool selected = selectedFileId && *selectedFileId == QString::fromStdString(file.fileid());
    auto* tile = new PrintFileTile(std::move(file), selected, allowsMenu && !narrow, download, stores, body);
    if (tiles_.empty()) setTutorialTarget(tile, TutorialTarget::firstFile);
    tiles_.push_back(tile);
    // The tiles' key presses pass through this list first, which moves the focus among them.
    tile->installEventFilter(this);
    column->addWidget(tile);
  }
  // As high as the fade band, so that the last tile can be scrolled clear of it.
  column->addSpacing(50);
  // Takes up the spare height, so a few tiles stay at the top at their own height and are not
  // spread out.
  column->addStretch();
  scroll_->setWidget(body);
  layout->addWidget(scroll_);
  fade_ = new FadeBand(this);
  fade_->raise();
}

void PrintFileTileList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The band is in no layout and is placed by hand at the foot: in a list 400 high it starts at
  // 350.
  fade_->setGeometry(0, height() - fade_->height(), width(), fade_->height());
}

// Moves the focus between tiles without selecting one; the selection waits for Enter or Space on
// the tile.
bool PrintFileTileList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto at = std::find(tiles_.begin(), tiles_.end(), watched);
  if (at == tiles_.end()) return QWidget::eventFilter(watched, event);
  // Signed, because Up on the first tile computes 0 - 1 before it is clamped to 0; as an unsigned
  // value that would wrap round to a huge index.
  const auto index = static_cast<long>(at - tiles_.begin());
  const auto last = static_cast<long>(tiles_.size()) - 1;
  long next = index;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      next = std::max(0L, index - 1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      // Clamped to the end: with three tiles, Down on index 2 stays at 2.
      next = std::min(last, index + 1);
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = last;
      break;
    default:
      return QWidget::eventFilter(watched, event);
  }
  PrintFileTile* tile = tiles_[static_cast<size_t>(next)];
  // The Tab reason marks this as a move by keyboard, as if Tab had been pressed.
  tile->setFocus(Qt::TabFocusReason);
  scroll_->ensureWidgetVisible(tile, 0, 8);
  // The key counts as used even when the focus stayed at an end, so it does not travel on to the
  // tile.
  return true;
}

// ---- DeletePrintFileDialog ------------------------------------------------------------------

DeletePrintFileDialog::DeletePrintFileDialog(QString fileId, QString fileName, PrinterModel* printer, QWidget* parent)
    : MessageDialog(parent, QStringLiteral("deletePrintFileDialog"),
                    AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp)
                        .print_step_selectImage_details_delete_popup_title(),
                    AppLocalizations::of(parent ? static_cast<QObject*>(parent) : qApp)
                        .print_step_selectImage_details_delete_popup_body(fileName)),
      fileId_(std::move(fileId)),
      fileName_(std::move(fileName)),
      printer_(printer) {
  setModal(true);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  // contentText finds the label by this name.
  messageLabel()->setObjectName(QStringLiteral("dialogContent"));
  QPushButton* cancel = addButton(texts.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QPushButton* remove = addButton(texts.general_delete(), QStringLiteral("deleteButton"), ButtonRole::destructive);
  connect(remove, &QPushButton::clicked, this, [this] {
    // The dialog closes before the command is sent and waits for no answer; without a printer,
    // closing is all that happens.
    accept();
    // The list follows the file system that the printer reports next.
    if (!printer_) return;
    k5::DeviceMessage message;
    // The printer is told the id. The name serves only for the question, so two files of one name
    // stay distinct.
    message.mutable_deletefile()->set_fileid(fileId_.toStdString());
    printer_->sendCommand(message);
  });
}

QString DeletePrintFileDialog::contentText() const {
  return findChild<QLabel*>(QStringLiteral("dialogContent"))->text();
}

// ---- PrintFileList --------------------------------------------------------------------------

PrintFileList::PrintFileList(PrintFileListStores stores, QWidget* parent)
    : QWidget(parent),
      stores_(stores),
      settings_(&storeOrLocated(stores.settings)),
      printer_(&storeOrLocated(stores.printer)),
      selection_(selectionOrRegistered(stores.selection)) {
  setObjectName(QStringLiteral("printFileList"));
  // The resolved stores are written back, because stores_ is what the tile lists receive: they
  // then work with the same objects as this list.
  stores_.settings = settings_;
  stores_.printer = printer_;
  stores_.selection = selection_;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { rebuild(); });
  connect(settings_, &AppSettings::changed, this, &PrintFileList::rebuild);
  if (selection_) {
    // A direct connection: rebuild can run inside the very click or key press that chose a file,
    // while that tile's handler is still on the stack. See forgetContent for what follows from
    // that.
    connect(selection_, &PrintFileSelection::selectionChanged, this, &PrintFileList::rebuild);
    connect(selection_, &PrintFileSelection::sortOrderChanged, this, &PrintFileList::rebuild);
  }
  rebuild();
}

// Section 0 holds the uploads and 1 the storage. Any other number gives an empty result, and so
// does every number while a notice, the spinner or the message is shown, as there are no lists
// then.
std::vector<PrintFileTile*> PrintFileList::tilesOf(int section) const {
  if (section < 0 || section >= static_cast<int>(lists_.size())) return {};
  return lists_[static_cast<size_t>(section)]->tiles();
}

// Holds what the widgets were built from, apart from the files: the language and the unit belong
// to it because their texts are fixed at construction. No selection is written as \x01, which
// keeps it apart from an empty id. Whatever else the content comes to depend on must be added
// here, or its changes will not show.
QString PrintFileList::contentKey(bool supported, const std::optional<QString>& selected, int order) const {
  QString key = QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(supported)
                    .arg(selected.value_or(QStringLiteral("\x01")))
                    .arg(order)
                    .arg(settings_->localeText())
                    .arg(static_cast<int>(settings_->effectiveUnit()));
  key += QStringLiteral("|%1").arg(printer_->isFirmwareAtLeast(QString::fromLatin1(kDownloadFirmware)));
  return key;
}

void PrintFileList::forgetContent() {
  // Deleted later and not at once, because the call may come from a tile or the sort field inside
  // this content, whose handler has yet to return. The pointers into it are cleared right away,
  // and rebuild then sets content_ to the new widget.
  if (content_) content_->deleteLater();
  sort_ = nullptr;
  pager_ = nullptr;
  message_ = nullptr;
  lists_.clear();
}

void PrintFileList::rebuild() {
  const bool supported = printer_->isFirmwareAtLeast(QString::fromLatin1(kFileListFirmware));
  const auto& fs = printer_->filesystem();
  const auto selected = selection_ ? selection_->selectedFileId() : std::nullopt;
  const int order = selection_ ? selection_->sortOrder() : 0;
  // Rebuilt only when what it shows changes: a keep-alive's notification, or the same files
  // reported again, leaves the list (and its scroll position) alone. The file system is compared
  // as a message: the order of its maps' entries, and so its bytes, is not fixed.
  const QString key = contentKey(supported, selected, order);
  // The presence of both is compared first: once they agree and fs holds a value, builtFilesystem_
  // holds one too and may be dereferenced.
  const bool sameFiles =
      fs.has_value() == builtFilesystem_.has_value() && (!fs || protocol::messagesEqual(*fs, *builtFilesystem_));
  if (key == builtKey_ && sameFiles && content_) return;
  builtKey_ = key;
  builtFilesystem_ = fs;
  // A file chosen with the keyboard keeps the focus on its tile in the rebuilt list.
  std::optional<QString> focusedFile;
  // Read before the old content is dropped. A focused tile outside this list is left alone.
  if (auto* tile = qobject_cast<PrintFileTile*>(QApplication::focusWidget()); tile && isAncestorOf(tile)) {
    focusedFile = tile->fileId();
  }
  forgetContent();
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("printFileListContent"));
  layout()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  const AppLocalizations& texts = AppLocalizations::of(this);

  // The order of the cases matters: firmware that is too old is named first whatever the printer
  // reported, and a missing report has to be ruled out before fs is read.
  if (!supported) {
    showFirmwareNotice(column);
  } else if (!fs) {
    // No report yet, which is not the same as an empty one: that leads to the message or to empty
    // pages.
    shown_ = Shown::waiting;
    column->addWidget(new BusySpinner(content_), 0, Qt::AlignCenter);
  } else if (!fs->mounted() && fs->uploadfiles().empty()) {
    // Both conditions are needed: uploads are listed without mounted storage, and mounted storage
    // without files still gets the pages and the sort field.
    showNothingStored(column, texts);
  } else {
    showFiles(column, texts, *fs, selected, order);
  }
  if (focusedFile) {
    for (PrintFileTileList* list : lists_) {
      for (PrintFileTile* tile : list->tiles()) {
        // Once the new content is shown: a hidden widget takes no focus.
        if (tile->fileId() == *focusedFile) {
          // The tile is the timer's context, so if another rebuild deletes it first, the call is
          // dropped and touches no dead widget.
          QTimer::singleShot(0, tile, [tile] { tile->setFocus(Qt::OtherFocusReason); });
        }
      }
    }
  }
}

void PrintFileList::showFirmwareNotice(QVBoxLayout* column) {
  shown_ = Shown::firmwareNotice;
  column->setContentsMargins(0, 0, 0, 0);
  auto* notice = new FirmwareRequirementNotice(QString::fromLatin1(kFileListFirmware), *printer_, *settings_, content_);
  notice->setFixedWidth(300);
  column->addWidget(notice, 0, Qt::AlignCenter);
}

void PrintFileList::showNothingStored(QVBoxLayout* column, const AppLocalizations& texts) {
  shown_ = Shown::nothingStored;
  message_ =
      makeLabel(LabelRole::body, texts.print_step_selectImage_noFiles(), content_, QStringLiteral("noFilesMessage"));
  message_->setAlignment(Qt::AlignCenter);
  column->addWidget(message_, 0, Qt::AlignCenter);
}

void PrintFileList::showFiles(QVBoxLayout* column, const AppLocalizations& texts, const k5::filesystem::Filesystem& fs,
                              const std::optional<QString>& selected, int order) {
  shown_ = Shown::files;
  std::vector<k5::filesystem::FileInfo> storage;
  std::vector<k5::filesystem::FileInfo> uploads;
  // The maps cannot be sorted, so their files are copied. The printer's own message stays as it
  // is, and the tiles later take these copies over.
  for (const auto& [id, info] : fs.files()) storage.push_back(info);
  for (const auto& [id, info] : fs.uploadfiles()) uploads.push_back(info);
  sortPrintFiles(storage, static_cast<PrintFileOrder>(order));
  sortPrintFiles(uploads, static_cast<PrintFileOrder>(order));

  column->setContentsMargins(44, 44, 44, 44);
  buildHeader(column, texts, order);
  buildPager(column, texts, std::move(uploads), std::move(storage), selected);
}

void PrintFileList::buildHeader(QVBoxLayout* column, const AppLocalizations& texts, int order) {
  auto* header = new QHBoxLayout();
  QLabel* title = makeTextLabel(TextRole::titleLarge, texts.print_step_selectImage_selectImage_title(), content_,
                                QStringLiteral("listTitle"));
  // The title gives way in a narrow window, so the sort field keeps its width.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(title, 1);
  // Each entry's value is the order as stored.
  const auto entry = [](PrintFileOrder order, const QString& text) {
    return DropdownEntry{static_cast<int>(order), text};
  };
  std::vector<DropdownEntry> orders{
      entry(PrintFileOrder::newestFirst, texts.print_step_selectImage_sort_newest()),
      entry(PrintFileOrder::oldestFirst, texts.print_step_selectImage_sort_oldest()),
      entry(PrintFileOrder::nameAscending, texts.print_step_selectImage_sort_alphabetical()),
      entry(PrintFileOrder::nameDescending, texts.print_step_selectImage_sort_reverse_alphabetical()),
      entry(PrintFileOrder::largestAreaFirst, texts.print_step_selectImage_sort_largest_area()),
      entry(PrintFileOrder::smallestAreaFirst, texts.print_step_selectImage_sort_smallest_area())};
  sort_ = new DropdownField(
      std::move(orders), QVariant(order),
      [this](const QVariant& value) {
        // Without a selection there is no place to keep an order, and the choice is dropped.
        // Otherwise the list is not sorted here: the selection's sortOrderChanged signal brings
        // the rebuild, which also replaces this field.
        if (!value.isValid() || !selection_) return;
        selection_->setSortOrder(value.toInt());
      },
      QString(), content_);
  sort_->setObjectName(QStringLiteral("sortField"));
  header->addWidget(sort_);
  column->addLayout(header);
}

void PrintFileList::buildPager(QVBoxLayout* column, const AppLocalizations& texts,
                               std::vector<k5::filesystem::FileInfo> uploads,
                               std::vector<k5::filesystem::FileInfo> storage, const std::optional<QString>& selected) {
  // Noted before the vectors are moved into the lists below, after which their contents can no
  // longer be relied on.
  const bool hasUploads = !uploads.empty();
  const bool hasStorage = !storage.empty();
  // Only uploads are allowed the menu, so deleting and downloading are offered for them and not
  // for the files in storage.
  auto* uploadList = new PrintFileTileList(std::move(uploads), true, selected, stores_, this);
  auto* storageList = new PrintFileTileList(std::move(storage), false, selected, stores_, this);
  // The same sequence as the sections below, since tilesOf counts its sections by this one.
  lists_ = {uploadList, storageList};
  std::vector<PagerSection> sections;
  sections.push_back({texts.print_step_selectImage_list_uploaded(), uploadList, hasUploads});
  sections.push_back({texts.print_step_selectImage_list_onUsb(), storageList, hasStorage});
  pager_ = new SectionPager(std::move(sections), content_);
  pager_->setObjectName(QStringLiteral("filePager"));
  column->addWidget(pager_, 1);
}

}  // namespace kv
