/*
 * Builds the about dialog and the licences dialog reached from it. The AboutAppDialog constructor
 * resolves the settings and the printer, then four build steps add to one vertical layout in the
 * order they are called, so that order is the order on screen. Null stores fall back to the
 * registered ones, and the click handlers work on their own copies of what the caller passed in.
 * Document buttons go through runGuarded, since loading a document can throw. The licences dialog
 * joins the registry's entries into one text and keeps web and mail addresses from breaking across
 * lines, both on screen and when copied.
 */
#include "settings/about/about_dialog.h"

#include "foundation/widgets/focus_ring.h"
#include "foundation/bidi_text.h"
#include "foundation/app_settings.h"
#include "foundation/units.h"
#include "foundation/crash_handlers.h"
#include "foundation/licenses.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/app_icon.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// The flag decides, not the text: a value that is present but empty gives an empty string, and
// "unknown" is kept for a value that was not reported.
QString valueOr(const std::string& value, bool has, const QString& unknown) {
  return has ? QString::fromStdString(value) : unknown;
}

// The connected printer's address and versions, one a line.
QString printerIdentityText(const AppLocalizations& l10n, const AppSettings& settings, const PrinterModel& printer) {
  const std::optional<k5::DeviceInformation>& info = printer.deviceInformation();
  // The same word in every language, as the printer's own values are.
  const QString unknown = QStringLiteral("unknown");
  // An empty message stands in while the printer has sent no information, so the accessors below
  // need no null check. `known` is then false and each value but the address, which comes from the
  // settings, reads "unknown".
  const k5::DeviceInformation none;
  const k5::DeviceInformation& d = info ? *info : none;
  const bool known = info.has_value();
  const QStringList lines = {
      labelWithColon(l10n.settings_app_printer_ip_label()) + u' ' + settings.printerUrl(),
      labelWithColon(l10n.main_appBar_about_id()) + u' ' + valueOr(d.printerid(), known && d.has_printerid(), unknown),
      labelWithColon(l10n.main_appBar_about_firmware()) + u' ' +
          valueOr(d.firmwareversion(), known && d.has_firmwareversion(), unknown),
      labelWithColon(l10n.main_appBar_about_hardware()) + u' ' +
          valueOr(d.hardwareversion(), known && d.has_hardwareversion(), unknown),
      labelWithColon(l10n.main_appBar_about_system()) + u' ' +
          valueOr(d.systemversion(), known && d.has_systemversion(), unknown),
      labelWithColon(l10n.main_appBar_about_waveform()) + u' ' +
          valueOr(d.waveformversion(), known && d.has_waveformversion(), unknown),
  };
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// `connected` and the printer's values are read once, while the dialog is built. Nothing here
// listens for later changes, so a dialog left open keeps the state it was opened with.
AboutAppDialog::AboutAppDialog(bool connected, const AboutStores& services, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutAppDialog"));
  // Texts are looked up through the parent when there is one, and the privacy policy later uses
  // the same object, so the policy's language matches the dialog's.
  const QObject* context = parent ? static_cast<const QObject*>(parent) : this;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  AppSettings& settings = storeOrLocated(services.settings);
  PrinterModel& printer = storeOrLocated(services.printer);
  setWindowTitle(l10n.main_about_title());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->setSpacing(16);
  buildHead(layout, l10n, settings);
  buildDocumentButtons(layout, l10n, connected, services, context);
  buildPrinterIdentity(layout, l10n, connected, settings, printer);
  buildActions(layout, l10n, services);
  setMinimumWidth(480);
}

// Icon at the start, text column beside it. The column has stretch 1 and so takes the width the
// icon leaves, which gives the about text room.
void AboutAppDialog::buildHead(QVBoxLayout* layout, const AppLocalizations& l10n, const AppSettings& settings) {
  auto* head = new QHBoxLayout;
  head->setSpacing(24);
  head->addWidget(new AppIconPicture(QSize(80, 80), this), 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  name_ = makeTextLabel(TextRole::headlineSmall, l10n.main_appTitle(), this, QStringLiteral("appName"));
  version_ = makeLabel(LabelRole::value, settings.appVersion(), this, QStringLiteral("appVersion"));
  QLabel* about = makeLabel(LabelRole::body, l10n.main_aboutText(), this, QStringLiteral("aboutText"));
  names->addWidget(name_);
  names->addWidget(version_);
  names->addSpacing(8);
  names->addWidget(about);
  // Takes the spare height, so that the labels stay together at the top, level with the icon.
  names->addStretch(1);
  head->addLayout(names, 1);
  layout->addLayout(head);
}

// The handlers capture copies of the stores. `services` can be the temporary made by a default
// argument, which is gone long before the first click, so a captured reference would dangle.
void AboutAppDialog::buildDocumentButtons(QVBoxLayout* layout, const AppLocalizations& l10n, bool connected,
                                          const AboutStores& services, const QObject* context) {
  // The document buttons wrap as one row, 10 apart.
  auto* documents = new QWidget(this);
  auto* row = new FlowLayout(documents, 10, 10);
  row->setContentsMargins(0, 0, 0, 0);
  // Creates one button and appends it to the wrapping row; the order of the calls below is the
  // order on screen. The text is escaped because a push button takes an ampersand as the mark of a
  // shortcut key.
  auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(escapeMnemonics(text), documents);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
  };
  privacy_ = button(l10n.main_about_privacyPolicy(), "privacyPolicyButton");
  printerChangelog_ = button(l10n.main_about_changelog_printer(), "printerChangelogButton");
  appChangelog_ = button(l10n.main_about_changelog_app(), "appChangelogButton");
  limitations_ = button(l10n.main_about_knownLimitations(), "knownLimitationsButton");
  // The printer's changelog depends on a connected printer; the other three documents are shipped
  // as assets and stay available.
  printerChangelog_->setEnabled(connected);
  layout->addWidget(documents);
  const DocumentStores docs = services.documents;
  // A missing document is reported like any uncaught error of asynchronous work.
  connect(privacy_, &QPushButton::clicked, this,
          [docs, context] { runGuarded([&] { openPrivacyPolicy(context, docs); }); });
  connect(appChangelog_, &QPushButton::clicked, this, [docs] { runGuarded([&] { openAppChangelog(docs); }); });
  connect(limitations_, &QPushButton::clicked, this, [docs] { runGuarded([&] { openKnownLimitations(docs); }); });
  // Copied for the handler. Whether it is empty is tested at the click, and an empty one falls
  // back to openPrinterChangelog().
  auto changelog = services.printerChangelog;
  connect(printerChangelog_, &QPushButton::clicked, this,
          [changelog] { runGuarded([&] { changelog ? changelog() : openPrinterChangelog(); }); });
}

// Either branch creates exactly one label, so printer_ is set afterwards whether or not a printer
// is connected.
void AboutAppDialog::buildPrinterIdentity(QVBoxLayout* layout, const AppLocalizations& l10n, bool connected,
                                          const AppSettings& settings, const PrinterModel& printer) {
  if (connected) {
    // The printer's values are shown as they came.
    printer_ = makeLabel(LabelRole::body, bidi::inAppDirection(printerIdentityText(l10n, settings, printer)), this);
    // Selectable to copy the values; by keys it would show a caret in a text that cannot change.
    printer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  } else {
    printer_ = makeLabel(LabelRole::body, l10n.main_about_printerOffline(), this);
  }
  // Set after the branches, so that the label is found under one name in both states.
  printer_->setObjectName(QStringLiteral("printerIdentity"));
  layout->addWidget(printer_);
}

// The stretch between the two buttons puts the licences button at the start of the row and the
// close button at its end.
void AboutAppDialog::buildActions(QVBoxLayout* layout, const AppLocalizations& l10n, const AboutStores& services) {
  auto* actions = new QHBoxLayout;
  licenses_ = new QPushButton(escapeMnemonics(l10n.about_viewLicenses()), this);
  licenses_->setObjectName(QStringLiteral("licensesButton"));
  close_ = new QPushButton(escapeMnemonics(l10n.general_close()), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  actions->addWidget(licenses_);
  actions->addStretch(1);
  actions->addWidget(close_);
  layout->addLayout(actions);
  // A plain pointer is copied, so a navigator passed in must outlive the dialog. Null is resolved
  // at the click, not here.
  RootNavigator* navigator = services.navigator;
  connect(licenses_, &QPushButton::clicked, this, [navigator, registry = services.licenses] {
    RootNavigator& nav = navigator != nullptr ? *navigator : navigatorKey();
    // Without a context there is nothing to open over, and the click does nothing.
    if (nav.hasContext()) nav.openDialog(new LicensesDialog(nav.context(), registry));
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns null in two cases: the navigator has no context, or it did not open the dialog. A caller
// has to test the result before using it. `context` becomes the parent, and the navigator's own
// context is used when it is null.
AboutAppDialog* showAboutAppDialog(QWidget* context, bool connected, const AboutStores& services) {
  RootNavigator& nav = services.navigator != nullptr ? *services.navigator : navigatorKey();
  if (!nav.hasContext()) return nullptr;
  auto* dialog = new AboutAppDialog(connected, services, context != nullptr ? context : nav.context());
  return nav.openDismissibleDialog(dialog) ? dialog : nullptr;
}

namespace {

// A zero-width character that forbids a line break on either side of it.
constexpr QChar kWordJoiner(0x2060);

// Web and mail addresses with a word joiner between their characters: a line never breaks
// inside one ("https://" on one line, the rest on the next).
QString withUnbrokenAddresses(const QString& text) {
  static const QRegularExpression address(
      QStringLiteral(R"((?:https?://|www\.)[^\s()<>]+[^\s()<>.,;:!?]|[^\s()<>@,;:]+@[^\s()<>@,;:]+\.[A-Za-z]{2,})"));
  QString out;
  // An eighth more than the text is a first guess at the room for the joiners; the string grows
  // when there are more.
  out.reserve(text.size() + text.size() / 8);
  // The end of the previous match. Text between matches is copied from here unchanged.
  qsizetype from = 0;
  for (auto it = address.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    const QString found = m.captured();
    for (qsizetype i = 0; i < found.size(); ++i) {
      if (i > 0) out += kWordJoiner;
      out += found[i];
    }
    from = m.capturedEnd();
  }
  // The rest after the last address; a text without any address is copied whole here.
  out += QStringView(text).mid(from);
  return out;
}

// The licences' text; a copied address comes without its joiners.
class LicenseTextView : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  // Serves copying as well as dragging. Just plain text is offered, with the joiners removed,
  // because an address pasted with these invisible characters in it would not work. The caller
  // takes ownership of the returned data.
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    data->setText(textCursor().selection().toPlainText().remove(kWordJoiner));
    return data;
  }
  // A read-only text shows no caret: reached with the keys, the view rings its page, as the
  // documents do.
  void paintEvent(QPaintEvent* event) override {
    // The text is painted first, so that the ring lies on top of it.
    QPlainTextEdit::paintEvent(event);
    if (!showsKeyboardFocus(this)) return;
    QPainter painter(viewport());
    paintFocusRing(painter, QRectF(viewport()->rect()), 2, focusRingOn(palette().color(QPalette::Base)));
  }
  // Gaining or losing focus has to repaint the whole viewport: the ring is drawn along its edges,
  // and a partial repaint could leave parts of it behind.
  void focusInEvent(QFocusEvent* event) override {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
  }
};

}  // namespace

// The text is put together once, on construction; licences registered later appear in the next
// dialog.
LicensesDialog::LicensesDialog(QWidget* parent, const LicenseRegistry* registry) : QDialog(parent) {
  setObjectName(QStringLiteral("licensesDialog"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<const QObject*>(parent) : this);
  setWindowTitle(l10n.about_viewLicenses());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(makeDialogTitle(l10n.about_viewLicenses(), this));
  QString text;
  for (const LicenseEntry& entry : (registry != nullptr ? *registry : licenseRegistry()).collect()) {
    // Each entry is its package names on one line, a blank line, the licence and a rule. The rule
    // follows the last entry too.
    text += entry.packages.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + entry.text +
            QStringLiteral("\n\n――――――――\n\n");
  }
  // Joiners are added to the finished text in one pass, so addresses are covered wherever they
  // stand in an entry.
  auto* view = new LicenseTextView(withUnbrokenAddresses(text), this);
  view->setObjectName(QStringLiteral("licenseText"));
  view->setReadOnly(true);
  view->setMinimumSize(560, 480);
  layout->addWidget(view, 1);
  auto* close = new QPushButton(escapeMnemonics(l10n.general_close()), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(makeButtonRow({{close, ButtonRole::primary}}));
}

}  // namespace kv
