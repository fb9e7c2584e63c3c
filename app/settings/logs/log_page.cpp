/*
 * Shows the log store as a list with the newest record on top, under a header with the archive
 * download and, in service mode, the printer's state and log switch. A change of the store makes
 * the model announce new rows, and the delegate then reads each row through the model's roles. Row
 * heights come from a column count alone, while painting cuts the real text by the same character
 * widths, so the two calculations must be changed together. Header widgets hold no state of their
 * own: refresh derives them from the stores, the busy flag and the page's width.
 */
#include "settings/logs/log_page.h"

#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/bidi_text.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/folder_chooser.h"
#include "foundation/log_store.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/page_header.h"
#include "foundation/widgets/toggle_switch.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "settings/logs/url_fetch.h"
#include "settings/updates/app_update_wrapper.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr int kDownloadLabelWidth = 500;
constexpr int kSwitchLabelWidth = 700;
constexpr int kIconSize = 24;
constexpr int kBodyInset = 16;
const QColor kInfoBlue(0x1E, 0x88, 0xE5);
const QColor kWarningOrange(0xFB, 0x8C, 0x00);

// Only the pixel size follows the theme; the family is the system's fixed-width one.
QFont monospaceFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(AppTheme::current().font(TextRole::bodyMedium).pixelSize());
  return font;
}

// The columns a character takes in the monospace face: East Asian wide letters two, marks none.
int columnsOf(QChar c) {
  // A surrogate pair counts once, through its high half, because the low half adds nothing. The
  // ranges are tested on single UTF-16 units, so a character outside the basic plane takes one
  // column.
  const char16_t u = c.unicode();
  if (c.isMark() || c.isLowSurrogate()) return 0;
  const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                    (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                    (u >= 0xFFE0 && u <= 0xFFE6);
  return wide ? 2 : 1;
}

// Two Latin letters and one Hangul syllable give 1 + 1 + 2 = 4 columns.
int columnsOf(QStringView text) {
  int columns = 0;
  for (const QChar c : text) columns += columnsOf(c);
  return columns;
}

// Ctrl+C in the list copies the selected rows' lines, oldest last as shown.
class LogListView : public QListView {
 public:
  using QListView::QListView;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      // The selection model returns rows in the order of its selection ranges, so they are sorted
      // to get the order on screen.
      QModelIndexList rows = selectionModel()->selectedRows();
      std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
      QStringList lines;
      for (const QModelIndex& row : rows) lines << row.data(LogRecordModel::lineRole).toString();
      QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
      // Returning here keeps the base class from handling the copy key too, which would replace
      // the clipboard with the current row alone.
      return;
    }
    QListView::keyPressEvent(event);
  }
};

}  // namespace

// Exact values are matched, not thresholds: 1200 is info although it is above the error value
// 1000, and 950 is unknown.
LogLevelIcon logLevelIcon(int value) {
  switch (value) {
    case 0:
    case 300:
    case 400:
    case 500:
    case 700:
    case 800:
    case 1200:
    case 2000:
      return LogLevelIcon::info;
    case 900:
      return LogLevelIcon::warning;
    case 1000:
      return LogLevelIcon::error;
    default:
      return LogLevelIcon::unknown;
  }
}

// ---- LogRecordModel -----------------------------------------------------------------------------

LogRecordModel::LogRecordModel(LogStore& log, QObject* parent) : QAbstractListModel(parent), log_(log) {
  // Records already stored become rows at once. No insert signal is needed, since no view can be
  // attached during construction.
  shown_ = static_cast<int>(log_.records().size());
  connect(&log_, &LogStore::changed, this, &LogRecordModel::sync);
}

// shown_ is the row count the views have been told of, and it changes only between the begin and
// end calls. With 5 rows shown and 8 records stored, rows 0 to 2 are inserted and the former row 0
// becomes row 3. An equal count announces nothing.
void LogRecordModel::sync() {
  const int count = static_cast<int>(log_.records().size());
  if (count < shown_) {
    beginResetModel();
    shown_ = count;
    endResetModel();
  } else if (count > shown_) {
    // New records are new rows on top.
    beginInsertRows({}, 0, count - shown_ - 1);
    shown_ = count;
    endInsertRows();
  }
}

// The list is flat, so a valid parent has no children.
int LogRecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant LogRecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  // Rows run against the store's order: with 8 shown, row 0 reads record 7 and row 7 reads record
  // 0. Counting from shown_ instead of the store's size keeps each row on its record while an
  // append has not been synced yet.
  const LogRecord& record = log_.records()[static_cast<size_t>(shown_ - 1 - index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case lineRole:
      return formatLogLine(record);
    case timeRole:
      return formatLogTime(record.time, record.microseconds);
    case columnsRole: {
      // The line's length as formatLogLine writes it, without writing it.
      const int time = record.time.isValid() ? (record.microseconds > 0 && record.microseconds < 1000 ? 26 : 23) : 0;
      // The constants stand for the separators, so a change to formatLogLine must be repeated here
      // or rows get the wrong height. A 3-letter logger, a 4-letter level, a 23-character time and
      // a 10-column message give 3 + 1 + 4 + 3 + 23 + 2 + 10 = 46.
      return columnsOf(record.loggerName) + 1 + static_cast<int>(std::strlen(record.level.name)) + 3 + time + 2 +
             columnsOf(record.message);
    }
    case levelValueRole:
      return record.level.value;
    case levelNameRole:
      return QString::fromLatin1(record.level.name);
    default:
      return {};
  }
}

// ---- LogRowDelegate -----------------------------------------------------------------------------

namespace {

// The monospace face of the lines and the width of one of its columns, measured once per size.
struct MonoFace {
  QFont font;
  int lineSpacing = 0;
  // Kept at 1 or more, because line widths are divided by it.
  qreal column = 1;
};

const MonoFace& monoFace() {
  static MonoFace face;
  // No real size is -1, so the first call measures. The returned reference stays the same object,
  // refilled when the theme's size changes.
  static int forSize = -1;
  // The theme's size, not its font: building the font looks its families up each time.
  const int size = static_cast<int>(std::lround(AppTheme::current().text()[TextRole::bodyMedium].size));
  if (size != forSize) {
    forSize = size;
    face.font = monospaceFont();
    face.lineSpacing = QFontMetrics(face.font).lineSpacing();
    face.column = std::max<qreal>(1, QFontMetricsF(face.font).horizontalAdvance(QLatin1Char('0')));
  }
  return face;
}

// How many columns a line `width` wide holds.
int columnsPerLine(int width) { return std::max(1, static_cast<int>(width / monoFace().column)); }

// A line cut into pieces of `perLine` columns, as a terminal wraps it: each row's height follows
// from its length alone, without laying its text out, also for 200 000 records.
QList<QStringView> wrappedLogLine(QStringView line, int perLine) {
  // The pieces are views into the given line, so its string must outlive them.
  QList<QStringView> pieces;
  qsizetype from = 0;
  int used = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const int columns = columnsOf(line.at(i));
    // The piece ends before the character that would overflow it: at 4 columns, three Latin
    // letters and a wide one become a piece of 3 and a piece of 2. Requiring i > from puts at
    // least one character in each piece, even where a wide one exceeds perLine.
    if (used + columns > perLine && i > from) {
      pieces << line.mid(from, i - from);
      from = i;
      used = 0;
    }
    used += columns;
  }
  // An empty line still yields one empty piece, so the painter has a row to place the time under.
  if (from < line.size() || pieces.isEmpty()) pieces << line.mid(from);
  return pieces;
}

// The room of a row's line beside its icon (or unknown level's text), in a row `rowWidth` wide.
int lineWidth(int rowWidth, int lead) { return std::max(1, rowWidth - 16 - lead); }

// Must give the same lead as paint does: 24 + 12 = 36 pixels with an icon, else the label's width
// plus 12. A 500 pixel row with an icon leaves 500 - 16 - 36 = 448 for the line.
int leadOf(const QModelIndex& index, const QFont& font) {
  if (logLevelIcon(index.data(LogRecordModel::levelValueRole).toInt()) != LogLevelIcon::unknown) return kIconSize + 12;
  return QFontMetrics(font).horizontalAdvance(QStringLiteral("Unknown level: ") +
                                              index.data(LogRecordModel::levelNameRole).toString()) +
         12;
}

}  // namespace

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The line, wrapped to the row's width, and the time under it.
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The viewport's width is preferred because the rows are to fill it; the option's rectangle
  // serves when no view is given.
  const int rowWidth = view != nullptr ? view->viewport()->width() : option.rect.width();
  const int perLine = columnsPerLine(lineWidth(rowWidth, leadOf(index, option.font)));
  const int columns = index.data(LogRecordModel::columnsRole).toInt();
  // Rounds up: 130 columns at 56 per line give (130 + 55) / 56 = 3 lines. An empty line still
  // takes one.
  const int lines = std::max(1, (columns + perLine - 1) / perLine);
  // Measured once per font: every row is asked for its height at each layout of the list.
  static QFont smallFont;
  static int smallHeight = -1;
  if (smallHeight < 0 || !(smallFont == option.font)) {
    smallFont = option.font;
    smallHeight = QFontMetrics(option.font).height();
  }
  // Between the 8 pixel paddings stand the lines, one pixel for descenders, a gap of 2 and the
  // time, but no less than the icon's height. Two lines of 18 and a time of 15 give 36 + 3 + 15 =
  // 54, so the row is 70 high.
  return {rowWidth, 8 + std::max(lines * monoFace().lineSpacing + 1 + 2 + smallHeight, kIconSize) + 8};
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ColorScheme& colors = AppTheme::current().colors();
  painter->save();
  if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, colors.surfaceVariant);
  // The same 8 pixel padding that sizeHint adds on top and bottom and lineWidth takes off at the
  // sides.
  QRect area = option.rect.adjusted(8, 8, -8, -8);
  const bool rtl = option.direction == Qt::RightToLeft;
  const int level = index.data(LogRecordModel::levelValueRole).toInt();
  const LogLevelIcon kind = logLevelIcon(level);
  int lead = 0;
  if (kind == LogLevelIcon::unknown) {
    const QString text = QStringLiteral("Unknown level: ") + index.data(LogRecordModel::levelNameRole).toString();
    painter->setPen(colors.onSurface);
    painter->setFont(option.font);
    // The label is measured with the same font and text as in leadOf, so the line wraps at the
    // width its height was computed for.
    lead = QFontMetrics(option.font).horizontalAdvance(text) + 12;
    painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, bidi::leftToRight(text));
  } else {
    const char32_t shown = kind == LogLevelIcon::info      ? glyph::info
                           : kind == LogLevelIcon::warning ? glyph::warning
                                                           : glyph::error;
    const QColor color = kind == LogLevelIcon::info      ? kInfoBlue
                         : kind == LogLevelIcon::warning ? kWarningOrange
                                                         : colors.error;
    const QIcon icon = glyphIcon(kIconsFontFamily, shown, kIconSize, {color, {}, {}});
    // Unlike aligned text, a rectangle is not mirrored by the painter, so the icon's side is
    // chosen by hand.
    const QRect box(rtl ? area.right() - kIconSize : area.left(), area.center().y() - kIconSize / 2, kIconSize,
                    kIconSize);
    icon.paint(painter, box);
    lead = kIconSize + 12;
  }
  // The lead is taken off the side where the icon or label stands.
  const QRect texts = rtl ? area.adjusted(0, 0, -lead, 0) : area.adjusted(lead, 0, 0, 0);
  const QFont& mono = monoFace().font;
  const QFontMetrics monoMetrics(mono);
  painter->setFont(mono);
  painter->setPen(colors.onSurface);
  // The whole line, wrapped: the message is read here or nowhere. Each piece with its
  // descenders, which the mono face may draw below its metrics; shown as text, never as markup.
  // Log lines are left to right by nature: isolated, so that in a right-to-left window each
  // piece keeps its order.
  const QString line = index.data(LogRecordModel::lineRole).toString();
  const QList<QStringView> pieces = wrappedLogLine(line, columnsPerLine(lineWidth(option.rect.width(), lead)));
  QRect lineRect(texts.left(), texts.top(), texts.width(), monoMetrics.lineSpacing() + 1);
  for (const QStringView piece : pieces) {
    // TextSingleLine turns a line break inside a message into a space, so a piece stays on one
    // row; TextDontClip lets glyphs reach past the rectangle.
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      bidi::leftToRight(piece.toString()));
    lineRect.translate(0, monoMetrics.lineSpacing());
  }
  // The loop has moved one row past the last piece. Stepping back makes lineRect that piece again,
  // and the time is placed from its bottom edge.
  lineRect.translate(0, -monoMetrics.lineSpacing());
  painter->setFont(option.font);
  QColor dim = colors.onSurface;
  dim.setAlphaF(0.7);
  painter->setPen(dim);
  // In a row of the hinted height, the 2 pixel gap leaves exactly the small font's height for the
  // time.
  const QRect timeRect(texts.left(), lineRect.bottom() + 2, texts.width(), texts.bottom() - lineRect.bottom() - 2);
  // Under the line, at the same side (the painter mirrors the leading alignment), date first.
  painter->drawText(timeRect, Qt::AlignVCenter | Qt::AlignLeft,
                    bidi::leftToRight(index.data(LogRecordModel::timeRole).toString()));
  // The row draws itself: the current one of a list reached with the keyboard rings itself too.
  if ((option.state & QStyle::State_HasFocus) && showsKeyboardFocus(option.widget)) {
    // The ring's colour is picked against what was really painted behind it, which differs for a
    // selected row.
    const QColor behind = (option.state & QStyle::State_Selected) ? colors.surfaceVariant : colors.surface;
    paintFocusRing(*painter, option.rect, 2, focusRingOn(behind));
  }
  painter->restore();
}

// ---- LogPage ------------------------------------------------------------------------------------

LogPage::LogPage(LogPageStores stores, QWidget* parent)
    : QWidget(parent),
      stores_(std::move(stores)),
      log_(storeOrLocated(stores_.log)),
      settings_(storeOrLocated(stores_.settings)),
      printer_(storeOrLocated(stores_.printer)) {
  // The three references are initialized from stores_, which therefore has to stay declared before
  // them in the class.
  setObjectName(QStringLiteral("logPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  const ColorScheme& colors = AppTheme::current().colors();
  // The page owns the chooser it makes itself, while one passed in stays the caller's. Either way
  // stores_.folders is set from here on, and the download uses it unchecked.
  if (stores_.folders == nullptr) {
    ownFolders_ = std::make_unique<DialogFolderChooser>();
    stores_.folders = ownFolders_.get();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  header_ = new PageHeader(l10n.logs_title(), this);
  connect(header_, &PageHeader::backRequested, this, [this] {
    if (RouteStack* stack = rootRouteStack()) stack->pop();
  });
  // The controls join the header's own row, so PageHeader's layout has to be a QHBoxLayout; the
  // cast gives null for another kind.
  auto* actions = qobject_cast<QHBoxLayout*>(header_->layout());
  opState_ = makeLabel(LabelRole::value, QString(), header_, QStringLiteral("operationState"));
  actions->addWidget(opState_);

  downloadBox_ = new QWidget(header_);
  auto* downloadRow = new QHBoxLayout(downloadBox_);
  downloadRow->setContentsMargins(0, 0, 0, 0);
  spinner_ = new BusySpinner(downloadBox_, kIconSize);
  spinner_->setObjectName(QStringLiteral("downloadProgress"));
  spinner_->setFixedSize(kIconSize, kIconSize);
  download_ = new IconButton(glyph::download, QStringLiteral("downloadLogsButton"), l10n.logs_downloadLogs_button(),
                             downloadBox_, {.pixelSize = kIconSize, .color = colors.onSurface});
  downloadRow->addWidget(spinner_);
  downloadRow->addWidget(download_);
  actions->addWidget(downloadBox_);
  connect(download_, &QToolButton::clicked, this, &LogPage::downloadPrinterLogs);

  // The gap is a widget rather than layout spacing, so that it can be hidden together with the
  // label.
  switchGap_ = new QWidget(header_);
  switchGap_->setFixedWidth(22);
  actions->addWidget(switchGap_);
  switchLabel_ =
      makeLabel(LabelRole::value, l10n.logs_enablePrinterLogs_switch(), header_, QStringLiteral("printerLogsLabel"));
  actions->addWidget(switchLabel_);
  switch_ = new ToggleSwitch(header_);
  switch_->setObjectName(QStringLiteral("printerLogsSwitch"));
  switch_->setCheckable(true);
  switch_->setAccessibleName(l10n.logs_enablePrinterLogs_switch());
  actions->addWidget(switch_);
  // clicked follows the user's press, whereas the setChecked in refresh does not raise it.
  // Connecting to toggled instead would send a command whenever refresh corrected the switch.
  connect(switch_, &ToggleSwitch::clicked, this, [this](bool on) { setPrinterLogs(on); });
  layout->addWidget(header_);

  auto* body = new QVBoxLayout;
  body_ = body;
  body->setContentsMargins(16, 16, 16, kBodyInset);
  list_ = new LogListView(this);
  list_->setObjectName(QStringLiteral("logRecords"));
  model_ = new LogRecordModel(log_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(new LogRowDelegate(list_));
  // Each row as high as its wrapped line; a new width wraps them anew.
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->addWidget(list_);
  layout->addLayout(body, 1);

  // The page listens to the log for the stream flag its switch shows; the rows are updated by the
  // model's own connection.
  connect(&log_, &LogStore::changed, this, &LogPage::refresh);
  connect(&settings_, &AppSettings::changed, this, &LogPage::refresh);
  connectCoalesced(&printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

LogPage::~LogPage() {
  // Leaving the page ends a running download; its file is never written.
  if (fetch_) fetch_->abort();
}

QString LogPage::archiveName(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  // Plain numbers without padding: the fifth of March at 09:07:02 ends in "3.5-9.7.2.zip". The
  // time is used as given, so the caller converts it to local time first.
  return QStringLiteral("logs-%1.%2.%3-%4.%5.%6.zip")
      .arg(d.year())
      .arg(d.month())
      .arg(d.day())
      .arg(h.hour())
      .arg(h.minute())
      .arg(h.second());
}

// Safe to repeat at any moment, since it sets each widget from the current state instead of
// toggling it.
void LogPage::refresh() {
  const bool service = settings_.servixMode();
  opState_->setVisible(service);
  if (service) opState_->setText(QString::fromStdString(k5::OperationState_Name(printer_.opState())));
  // A simulated printer, or firmware older than kLogsFirmware, hides the button and its spinner
  // together.
  downloadBox_->setVisible(!printer_.isSimulated() && printer_.isFirmwareAtLeast(QString::fromLatin1(kLogsFirmware)));
  spinner_->setVisible(busy_);
  download_->setEnabled(!busy_);
  // While busy the button loses its icon and the spinner beside it stands in for it.
  download_->setIcon(busy_ ? QIcon()
                           : glyphIcon(kIconsFontFamily, glyph::download, kIconSize,
                                       {AppTheme::current().colors().onSurface, {}, {}}));
  // The limit itself counts as narrow: at 500 pixels the button is a bare icon, at 501 it has its
  // text. The tooltip keeps the wording while the text is empty.
  const bool wide = width() > kDownloadLabelWidth;
  download_->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  download_->setText(wide ? download_->toolTip() : QString());
  const bool labelled = width() > kSwitchLabelWidth;
  switchGap_->setVisible(service && labelled);
  switchLabel_->setVisible(service && labelled);
  switch_->setVisible(service);
  // The switch follows the store's flag, which puts it back after a click whose command was not
  // sent.
  switch_->setChecked(log_.printerLogsEnabled);
}

void LogPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The labels depend on the width, so they are decided again at each resize.
  refresh();
}

void LogPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The wrapper is searched for on showing, when the page stands among its parents. The nearest
  // one wins. If none is found, or the chip has since been destroyed, the next show searches
  // again.
  if (chip_ == nullptr) {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
      if (auto* wrapper = qobject_cast<AppUpdateWrapper*>(w)) {
        chip_ = wrapper->chip();
        chip_->installEventFilter(this);
        break;
      }
    }
  }
  keepClearOfChip();
}

bool LogPage::eventFilter(QObject* watched, QEvent* event) {
  // The filter just watches: the event goes on to the chip through the base class's result.
  if (watched == chip_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Resize:
        keepClearOfChip();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The update chip stands over the bottom right corner: the list ends above it, so that no line
// lies under it.
void LogPage::keepClearOfChip() {
  // isVisibleTo asks whether the chip itself is hidden, not whether its window is on screen yet. A
  // shown chip 36 pixels high gives a margin of 46, a hidden one leaves the usual 16.
  const int chip = chip_ != nullptr && chip_->isVisibleTo(chip_->parentWidget()) ? chip_->height() + 10 : 0;
  const QMargins m = body_->contentsMargins();
  // Margins are written just when they differ, which spares the list a new layout on events that
  // change nothing.
  if (m.bottom() != std::max(kBodyInset, chip)) {
    body_->setContentsMargins(m.left(), m.top(), m.right(), std::max(kBodyInset, chip));
  }
}

bool LogPage::setPrinterLogs(bool on) {
  k5::DeviceMessage message;
  if (on) {
    message.set_subscribe(k5::LOGS);
  } else {
    message.set_unsubscribe(k5::LOGS);
  }
  // The connection is tested first, so nothing is sent without one. Both failures end in the same
  // message.
  if (!printer_.connected() || !printer_.sendCommand(message)) {
    // Nothing changed: the switch keeps showing the stream as it is.
    refresh();
    showMessageBar(this, AppLocalizations::of(this).update_error_printer_not_connected());
    return false;
  }
  // The flag is set after the command was accepted for sending, without waiting for the printer's
  // answer. Notifying afterwards lets listeners read the new value.
  log_.printerLogsEnabled = on;
  log_.notifyListeners();
  return true;
}

void LogPage::setBusy(bool busy) {
  // Set before refresh, which reads it for the spinner and the button.
  busy_ = busy;
  spinner_->setVisible(busy);
  refresh();
}

void LogPage::downloadPrinterLogs() {
  if (busy_) return;
  // Busy from before the folder is chosen, so a second click while the dialog is open returns at
  // once. Every way out of the download, while the page lives, has to clear it again.
  setBusy(true);
  // The folder choice and the transfer may finish after the page is gone; the guarded pointer then
  // reads null and the callbacks stop.
  QPointer<LogPage> self(this);
  stores_.folders->chooseFolder(this, [self](const std::optional<QString>& folder) {
    if (!self) return;
    // No folder means the choice was cancelled: the page becomes idle without fetching or showing
    // a message.
    if (!folder) {
      self->setBusy(false);
      return;
    }
    const QDateTime now = (self->stores_.now ? self->stores_.now() : QDateTime::currentDateTime()).toLocalTime();
    const QString path = *folder + QLatin1Char('/') + archiveName(now);
    // The address is asked for after the folder was chosen, so it is the printer's at the start of
    // the transfer.
    const QUrl url = self->printer_.httpUrl(QStringLiteral("/logs"));
    // The fetch is remembered so that the destructor can abort it. The path is copied into the
    // callback, which outlives this function.
    self->fetch_ = fetchUrlToFile(
        storeOrLocated(self->stores_.network), url, path,
        [self, path](const std::optional<QString>& error) {
          if (!self) return;
          // Controls are released for success and failure alike, before the message is shown. An
          // empty error means the file was saved.
          self->setBusy(false);
          const AppLocalizations& l10n = AppLocalizations::of(self.data());
          showMessageBar(
              self, error ? l10n.logs_download_failed(*error) : l10n.logs_download_saved(bidi::leftToRightValue(path)));
        },
        self, self->stores_.transferTimeout);
  });
}

}  // namespace kv
