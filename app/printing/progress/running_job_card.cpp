/*
 * Turns the printer's latest report into a card naming the running file and, on a click of its
 * info button, a dialog of that job's settings and ink use. RunningJobCard keeps an optional
 * RunningJob, which runningJobOf extracts anew on each refresh, and hides its box while there is
 * none. The dialog receives its own copy of the job, so it goes on showing what was true when it
 * opened. Its constructor runs the row builders in display order, and each passes through addRow,
 * which fills the grid and the plain-text rows together. Ink amounts take one more step, through
 * inkBars, before InkBarView paints them.
 */
#include "printing/progress/running_job_card.h"

#include "controls/channel_names.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/widgets/button_row.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/icon_button.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/fields.h"
#include "printing/app_state.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kv {

using k5::globals::InkChannel;
using k5::printjob::ChannelMode;

// The four colour channels must share one mode and the fifth must fit it exactly. For example,
// LEFT on cyan, magenta, yellow and key with RIGHT_FULL on the fifth gives CMYK_W, but if only
// yellow differs no row matches.
PrintMode printModeForChannelMap(const k5::printjob::CreatePrintjob::ChannelMap& map) {
  struct Row {
    ChannelMode colours;
    ChannelMode fifth;
    PrintMode mode;
  };
  static constexpr Row rows[] = {
      {k5::printjob::NORMAL, k5::printjob::NO, PrintMode::CMYK},
      {k5::printjob::NO, k5::printjob::FULL, PrintMode::W},
      {k5::printjob::NORMAL, k5::printjob::FULL, PrintMode::CMYKW},
      {k5::printjob::LEFT, k5::printjob::RIGHT_FULL, PrintMode::CMYK_W},
      {k5::printjob::RIGHT, k5::printjob::LEFT_FULL, PrintMode::W_CMYK},
      {k5::printjob::OUTSIDE, k5::printjob::MIDDLE_FULL, PrintMode::CMYK_W_CMYK},
  };
  // The pairs in the table are all different, so at most one row can match and their order does
  // not matter.
  for (const Row& row : rows) {
    if (map.cyan() == row.colours && map.magenta() == row.colours && map.yellow() == row.colours &&
        map.key() == row.colours && map.fifth() == row.fifth) {
      return row.mode;
    }
  }
  // A caller cannot tell this fallback from a map that really is CMYK.
  return PrintMode::CMYK;
}

std::optional<RunningJob> runningJobOf(const PrinterModel& printer) {
  const auto& update = printer.printUpdate();
  const auto& fs = printer.filesystem();
  // The filesystem report is optional and is dereferenced just below, so it has to be tested
  // first.
  if (update.fileid().empty() || !fs || !update.has_startedas()) return std::nullopt;
  // The lambda yields a pointer into the printer's own maps. It is used only until the return
  // below, which copies the entry into the RunningJob.
  const auto* file = [&]() -> const k5::filesystem::FileInfo* {
    // An id listed in both maps resolves to the entry in `files`.
    if (const auto it = fs->files().find(update.fileid()); it != fs->files().end()) return &it->second;
    if (const auto it = fs->uploadfiles().find(update.fileid()); it != fs->uploadfiles().end()) return &it->second;
    return nullptr;
  }();
  if (file == nullptr) return std::nullopt;
  return RunningJob{QString::fromStdString(update.fileid()), *file, update.startedas()};
}

// Works in two passes, because a bar's fill needs the largest value of all channels. With cyan
// 2e9, magenta 1e9, yellow and key 0, fifth 1.5e9 and 2 passes, the fifth weighs 3e9 and is the
// largest, so the fills are 0.67, 0.33, 0, 0 and 1. The fifth's text still states 1.5e9, without
// the passes.
std::vector<InkBar> inkBars(const k5::globals::ChannelMap& estimate, quint32 passCount) {
  std::vector<InkChannel> channels{InkChannel::CYAN, InkChannel::MAGENTA, InkChannel::YELLOW, InkChannel::KEY};
  if (estimate.has_fifth()) channels.push_back(InkChannel::FIFTH);
  std::vector<InkBar> bars;
  // Runs parallel to `bars`: the same index means the same channel in both.
  std::vector<qint64> values;
  for (const InkChannel channel : channels) {
    const qint64 amount = std::max<qint64>(0, protocol::channelValue(estimate, channel));
    qint64 value = amount;
    // On overflow the builtin stores a wrapped result, which must be replaced. The amount is
    // already at least 0, so the maximum is the right end to saturate at. With a pass count of 0
    // the fifth's bar is empty although its text still shows the amount.
    if (channel == InkChannel::FIFTH && __builtin_mul_overflow(amount, static_cast<qint64>(passCount), &value)) {
      value = std::numeric_limits<qint64>::max();
    }
    values.push_back(value);
    // A millilitre is 1e9 picolitres, so the division hands the formatter millilitres. The fill
    // stays 0 until the largest value is known.
    bars.push_back({channel, amount, 0, formatVolume(static_cast<double>(amount) / 1e9)});
  }
  // Four channels are always present, so the range is never empty and the iterator can be
  // dereferenced.
  const qint64 largest = *std::max_element(values.begin(), values.end());
  // Avoids dividing by zero; the bars then keep their fill of 0.
  if (largest > 0) {
    for (std::size_t i = 0; i < bars.size(); ++i) {
      bars[i].fill = static_cast<double>(values[i]) / static_cast<double>(largest);
    }
  }
  return bars;
}

QColor inkChannelColor(InkChannel channel) {
  switch (channel) {
    case InkChannel::CYAN:
      return QColor::fromRgba(0xFF00FFFF);
    case InkChannel::MAGENTA:
      return QColor::fromRgba(0xFFFF00FF);
    case InkChannel::YELLOW:
      return QColor::fromRgba(0xFFFFFF00);
    case InkChannel::KEY:
      return QColor::fromRgba(0xFF000000);
    // The fifth channel lands here, as does any value without a case of its own.
    default:
      return QColor::fromRgba(0xFFFFFFFF);
  }
}

namespace {

// A bar 15 high: the channel's colour over grey, in a black rounded border.
class InkBarView : public QWidget {
 public:
  InkBarView(InkBar bar, QWidget* parent) : QWidget(parent), bar_(std::move(bar)) {
    setFixedHeight(15);
    setMinimumWidth(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp under
    // antialiasing and is not cut off at the widget's edge.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outer, 4, 4);
    painter.fillPath(shape, QColor::fromRgba(0xFF9E9E9E));
    // The clip keeps the square-ended fill inside the rounded corners. It is undone before the
    // border is drawn, or the outer half of the border line would be cut away.
    painter.save();
    painter.setClipPath(shape);
    QRectF filled = outer;
    filled.setWidth(outer.width() * std::clamp(bar_.fill, 0.0, 1.0));
    // In right-to-left layouts the bar grows from the right edge.
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(outer.right());
    painter.fillRect(filled, inkChannelColor(bar_.channel));
    painter.restore();
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(shape);
  }

 private:
  InkBar bar_;
};

}  // namespace

// The argument is moved into `job_` first, so everything below reads the member. The table has to
// exist before the row builders run, and their order is the order of the rows on screen.
RunningJobDialog::RunningJobDialog(RunningJob job, QWidget* parent) : QDialog(parent), job_(std::move(job)) {
  setObjectName(QStringLiteral("runningJobDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const QString fileName = QString::fromStdString(job_.file.filename());
  setWindowTitle(fileName);
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  buildTitle(column, fileName);
  QGridLayout* table = buildTable(column);
  buildDirectionRow(table, texts);
  buildPassesAndModeRows(table, texts);
  buildInkRows(table, texts);
  buildStartSwathRow(table, texts);
  buildCloseButton(column, texts);
}

void RunningJobDialog::buildTitle(QVBoxLayout* column, const QString& fileName) {
  // In bold, unlike the dialog title style.
  QLabel* title = makeLabel(LabelRole::body, fileName, this, QStringLiteral("title"));
  setTextRole(title, TextRole::headlineSmall, QFont::Bold);
  column->addWidget(title);
  column->addSpacing(12);
}

QGridLayout* RunningJobDialog::buildTable(QVBoxLayout* column) {
  auto* tableBox = new QWidget(this);
  // Of the fixed 500, the values take 250 and the gap at least 10, which leaves at most 240 for
  // the labels.
  tableBox->setFixedWidth(500);
  auto* table = new QGridLayout(tableBox);
  table->setContentsMargins(0, 0, 0, 0);
  table->setHorizontalSpacing(0);
  table->setVerticalSpacing(10);
  table->setColumnMinimumWidth(1, 10);
  table->setColumnMinimumWidth(2, 250);
  table->setColumnStretch(2, 0);
  column->addWidget(tableBox);
  return table;
}

// Appends below the last row. Qt counts an empty grid as having one row, so the first setting
// lands in grid row 1: `rowValue1` belongs to index 0 of `rows_`. The stored label lacks the
// trailing space that the visible one gets.
void RunningJobDialog::addRow(QGridLayout* table, const QString& label, QWidget* value, const QString& valueText) {
  const int row = table->rowCount();
  QLabel* name = makeLabel(LabelRole::body, label + QLatin1Char(' '), table->parentWidget());
  name->setObjectName(QStringLiteral("rowLabel%1").arg(row));
  table->addWidget(name, row, 0);
  value->setObjectName(QStringLiteral("rowValue%1").arg(row));
  value->setFixedWidth(250);
  table->addWidget(value, row, 2);
  rows_.append({label, valueText});
}

// A bidirectional job has no single direction, so `startupwards` is read only for a unidirectional
// one. There the arrow is a picture beside the word, and the row's text carries an arrow character
// in its place.
void RunningJobDialog::buildDirectionRow(QGridLayout* table, const AppLocalizations& texts) {
  QWidget* tableBox = table->parentWidget();
  const auto& started = job_.startedAs;
  if (started.bidir()) {
    const QString bi = texts.print_step_options_strategy_bi();
    addRow(table, texts.print_step_options_strategy(), makeLabel(LabelRole::value, bi, tableBox), bi);
    return;
  }
  const QString uni = texts.print_step_options_strategy_uni();
  const bool up = started.startupwards();
  auto* holder = new QWidget(tableBox);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(makeLabel(LabelRole::value, uni, holder));
  line->addWidget(makePictureLabel(glyphIcon(kSymbolsFontFamily, up ? glyph::arrowUpward : glyph::arrowDownward, 20,
                                             {AppTheme::current().colors().onSurface, {}, {}})
                                       .pixmap(20, 20),
                                   holder, up ? QStringLiteral("arrowUp") : QStringLiteral("arrowDown")));
  line->addStretch(1);
  addRow(table, texts.print_step_options_strategy(), holder, uni + (up ? QStringLiteral(" ↑") : QStringLiteral(" ↓")));
}

void RunningJobDialog::buildPassesAndModeRows(QGridLayout* table, const AppLocalizations& texts) {
  QWidget* tableBox = table->parentWidget();
  const auto& started = job_.startedAs;
  const QString passes = QString::number(started.passcount()) + QStringLiteral(" pass");
  addRow(table, texts.print_step_options_quality(), makeLabel(LabelRole::value, passes, tableBox), passes);
  const QString mode = printModeLabel(printModeForChannelMap(started.printmode()), texts);
  addRow(table, texts.print_step_options_mode(), makeLabel(LabelRole::value, mode, tableBox), mode);
}

void RunningJobDialog::buildInkRows(QGridLayout* table, const AppLocalizations& texts) {
  // The pass count affects only how the bars compare; the amounts printed beside them are the
  // file's estimate as it stands.
  bars_ = inkBars(job_.file.inkestimate(), job_.startedAs.passcount());
  for (const InkBar& bar : bars_) {
    auto* holder = new QWidget(table->parentWidget());
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* view = new InkBarView(bar, holder);
    view->setObjectName(QStringLiteral("inkBar"));
    line->addWidget(view, 1);
    QLabel* amount = makeLabel(LabelRole::value, bar.text, holder, QStringLiteral("inkAmount"));
    // The bars line up whatever the width of their amounts.
    amount->setMinimumWidth(amount->fontMetrics().horizontalAdvance(QStringLiteral("000.0 ml")));
    line->addWidget(amount);
    addRow(table, channelName(bar.channel, texts), holder, bar.text);
  }
}

// Swaths count from 0 in the settings and from 1 on screen, so a stored 11 reads as 12. A job that
// starts at the first swath gets no row. The cast widens the number before 1 is added, so a 32-bit
// value at its maximum does not wrap.
void RunningJobDialog::buildStartSwathRow(QGridLayout* table, const AppLocalizations& texts) {
  const auto& started = job_.startedAs;
  if (started.startatswath() == 0) return;
  const QString swath = QString::number(static_cast<qint64>(started.startatswath()) + 1);
  QLabel* value = makeLabel(LabelRole::value, swath, table->parentWidget());
  setTextWeight(value, QFont::Bold);
  addRow(table, texts.print_step_options_startAt(), value, swath);
}

void RunningJobDialog::buildCloseButton(QVBoxLayout* column, const AppLocalizations& texts) {
  close_ = new QPushButton(escapeMnemonics(texts.general_close()), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  // Lets Enter close the dialog.
  close_->setDefault(true);
  connectCloseAction(close_);
  column->addSpacing(16);
  column->addLayout(makeButtonRow({{close_, ButtonRole::primary}}));
}

RunningJobCard::RunningJobCard(PrinterStores stores, QWidget* parent) : QWidget(parent), stores_(stores.resolved()) {
  setObjectName(QStringLiteral("runningJobCard"));
  const ColorScheme& colors = AppTheme::current().colors();
  auto* outer = new QHBoxLayout(this);
  // The 6 at the bottom leaves room for the shadow, which reaches its offset of 2 plus its blur
  // radius of 4 below the box.
  outer->setContentsMargins(0, 0, 0, 6);
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("runningJobCardBox"));
  setRole(card_, roles::statusCard);
  card_->setAttribute(Qt::WA_StyledBackground);
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  QColor shade = colors.shadow;
  shade.setAlphaF(0.25);
  shadow->setColor(shade);
  shadow->setOffset(0, 2);
  shadow->setBlurRadius(4);
  card_->setGraphicsEffect(shadow);
  outer->addWidget(card_);
  auto* row = new QHBoxLayout(card_);
  setStartEndMargins(row, {32, 8, 16, 8});
  row->setSpacing(8);
  name_ = makeLabel(LabelRole::value, QString(), card_, QStringLiteral("runningJobFileName"));
  setTextPixelSize(name_, 18);
  setTextWeight(name_, QFont::Normal);
  QPalette onCard = name_->palette();
  onCard.setColor(QPalette::WindowText, colors.onTertiary);
  name_->setPalette(onCard);
  row->addWidget(name_);
  info_ = new IconButton(glyph::info, QStringLiteral("runningJobInfoButton"),
                         AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).general_moreInfo(), card_,
                         {.family = kSymbolsFontFamily, .pixelSize = 22, .color = colors.onTertiary});
  setRole(info_, roles::cardIconButton);
  row->addWidget(info_);
  connect(info_, &QToolButton::clicked, this, [this] {
    // `job_` is dereferenced below, so a click that arrives without a job must stop here.
    if (!job_) return;
    auto* dialog = new RunningJobDialog(*job_, stores_.navigator->hasContext() ? stores_.navigator->context() : this);
    // A QPointer, so openDialog() returns null once the dialog has been destroyed.
    dialog_ = dialog;
    openDialogFrom(this, dialog, stores_.navigator);
  });
  connectCoalesced(stores_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  // Shows the state the printer already has, without waiting for a change. It must come after the
  // box and the label are built, since refresh() uses both.
  refresh();
}

// The label keeps its last text after the job ends, so the job decides whether there is a name to
// report.
QString RunningJobCard::fileNameText() const { return job_ ? name_->text() : QString(); }

// Without this the layout's bottom margin would still claim height while the box is hidden.
QSize RunningJobCard::sizeHint() const { return job_ ? QWidget::sizeHint() : QSize(0, 0); }

// `job_` is replaced first because sizeHint() depends on it, and the name is set before the size
// is taken so that the card fits the new text. updateGeometry() informs a surrounding layout,
// while adjustSize() resizes the card itself, down to nothing when there is no job.
void RunningJobCard::refresh() {
  job_ = runningJobOf(*stores_.printer);
  card_->setVisible(job_.has_value());
  if (job_) name_->setText(QString::fromStdString(job_->file.filename()));
  updateGeometry();
  adjustSize();
}

}  // namespace kv
