#include "controls/printer_dialogs.h"

#include "controls/channel_names.h"
#include "foundation/bidi_text.h"
#include "foundation/navigator.h"
#include "foundation/units.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// A word label's wrapping cannot break: let words longer than a line break anywhere.
constexpr int kLongestUnbrokenWord = 32;
constexpr int kMessageTextWidth = 560;

QString breakableText(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / kLongestUnbrokenWord);
  int run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestUnbrokenWord) {
      out += QChar(0x200B);  // zero-width space: a break opportunity that draws nothing
      run = 1;
    }
    out += c;
  }
  return out;
}

// At most 90 % of the screen the dialog opens on, so that its buttons stay in view.
QSize screenBound(const QWidget* parent) {
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
  return available * 0.9;
}

QString temperatureText(qint64 celsius) { return formatTemperature(celsius); }

}  // namespace

QDialog* makePrinterMessageDialog(const QString& title, const QString& text, const QString& buttonText,
                                  QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  const QSize bound = screenBound(parent);
  const int textWidth = std::min(kMessageTextWidth, bound.width() - 48);
  QLabel* titleLabel = makeLabel(LabelRole::title, breakableText(title), dialog, QStringLiteral("title"));
  titleLabel->setMaximumWidth(textWidth);
  layout->addWidget(titleLabel);
  QLabel* content =
      makeLabel(LabelRole::body, bidi::inAppDirection(breakableText(text)), dialog, QStringLiteral("content"));
  content->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content->setMaximumWidth(textWidth);
  layout->addWidget(content);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* button = buttons->addButton(escapeMnemonics(buttonText), QDialogButtonBox::AcceptRole);
  button->setObjectName(QStringLiteral("button"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog->setMaximumSize(bound);
  return dialog;
}

InkTemperatureDialog::InkTemperatureDialog(const PrinterModel& model, QWidget* parent)
    : QDialog(parent), model_(&model) {
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<const QObject*>(parent) : this);
  setWindowTitle(texts.print_step_confirm_inkTempDiff_dia_title());
  auto* layout = new QVBoxLayout(this);
  QLabel* title =
      makeLabel(LabelRole::title, texts.print_step_confirm_inkTempDiff_dia_title(), this, QStringLiteral("title"));
  layout->addWidget(title);
  QLabel* content =
      makeLabel(LabelRole::body, texts.print_step_confirm_inkTempDiff_dia_content(), this, QStringLiteral("content"));
  layout->addWidget(content);
  table_ = new QGridLayout;
  layout->addLayout(table_);
  for (int row = 0; row < 5; ++row) {
    QLabel* name = makeLabel(LabelRole::body, channelName(static_cast<k5::globals::InkChannel>(row), texts), this,
                             QStringLiteral("channel%1").arg(row));
    QLabel* value = makeLabel(LabelRole::value, QString(), this, QStringLiteral("temperature%1").arg(row));
    table_->addWidget(name, row, 0);
    table_->addWidget(value, row, 1, Qt::AlignRight);
    cells_ << name << value;
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(escapeMnemonics(texts.general_ok()), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("button"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  QObject::connect(&model, &PrinterModel::changed, this, &InkTemperatureDialog::refresh);
  refresh();
}

void InkTemperatureDialog::refresh() {
  if (!model_) return;
  const k5::DeviceState& state = model_->deviceState();
  const k5::globals::ChannelMap& t = state.inktemperature();
  const qint64 values[] = {t.cyan(), t.magenta(), t.yellow(), t.key(), t.fifth()};
  for (int row = 0; row < 5; ++row) {
    const bool shown = row < 4 || state.fifthavailable();
    cells_[row * 2]->setVisible(shown);
    cells_[row * 2 + 1]->setVisible(shown);
    cells_[row * 2 + 1]->setText(temperatureText(values[row]));
  }
}

QList<QPair<QString, QString>> InkTemperatureDialog::rows() const {
  QList<QPair<QString, QString>> shown;
  const bool fifth = model_ && model_->deviceState().fifthavailable();
  for (int row = 0; row < (fifth ? 5 : 4); ++row) shown.append({cells_[row * 2]->text(), cells_[row * 2 + 1]->text()});
  return shown;
}

bool InkTemperatureDialog::open(const PrinterModel& model, RootNavigator& navigator) {
  if (!navigator.hasContext()) return false;
  return navigator.openDialog(new InkTemperatureDialog(model, navigator.context()));
}

}  // namespace kv
