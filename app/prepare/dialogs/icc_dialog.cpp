/*
 * Lets the user choose, import and delete ICC profiles for each kind, and turn their use on or
 * off. The profile store supplies the path lists and the settings hold the chosen path. Widgets
 * write to one of these two and repaint from their change signals, so the dialog passes new lists
 * to its selectors while each selector follows the settings by itself. Import and delete are free
 * functions which send failures through a callback that ends in the dialog's error label. Service
 * structs must be resolved before use, since that fills in the registered store and settings where
 * the caller gave none.
 */
#include "prepare/dialogs/icc_dialog.h"

#include "foundation/widgets/button_row.h"
#include "foundation/bidi_text.h"
#include "foundation/app_settings.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/toggle_switch.h"
#include "foundation/widgets/button_text.h"
#include "l10n/app_localizations.h"
#include "prepare/page/file_intake.h"
#include "prepare/page/file_picker.h"
#include "prepare/dialogs/icc_profiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// The logger is built on first use, so it doesn't depend on the initialization order of other
// static objects. Choosing and deleting log here, while importing uses the loader's logger.
const Logger& selectorLog() {
  static const Logger logger(QStringLiteral("ICCProfiles"));
  return logger;
}
const Logger& loaderLog() {
  static const Logger logger(QStringLiteral("ICCProfilesLoader"));
  return logger;
}

// A null widget falls back to the application object, so callers may pass a missing parent or a
// guard that has gone null. The cast gives both branches of the conditional a common type.
const AppLocalizations& textsFor(const QWidget* widget) {
  return AppLocalizations::of(widget ? static_cast<const QObject*>(widget) : qApp);
}

QToolButton* glyphButton(char32_t glyph, const QString& name, const QString& tooltip, QWidget* parent) {
  QToolButton* button = glyphToolButton(glyph, name, tooltip, parent);
  button->setFixedSize(40, 40);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Auto-default is turned off because push buttons inside a QDialog have it on by default, and
// Enter could then press one of them, such as the delete button.
QPushButton* dialogButton(const QString& text, const QString& name, ButtonRole role, QWidget* parent) {
  auto* button = new QPushButton(escapeMnemonics(text), parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  setButtonRole(button, role);
  return button;
}

}  // namespace

// Works on a copy and keeps a store that is already set, so resolving again, as the dialog, its
// selectors and the import each do, still leads to the same store. The opener is optional and
// stays null when none is registered, so it has to be checked before use.
ICCProfileStores ICCProfileStores::resolved() const {
  ICCProfileStores s = *this;
  if (s.store == nullptr) s.store = &serviceLocator().get<ICCProfiles>().store();
  s.settings = &storeOrLocated(s.settings);
  if (s.opener == nullptr && serviceLocator().isRegistered<LinkOpener>())
    s.opener = &serviceLocator().get<LinkOpener>();
  return s;
}

// Decides what a selector offers and which entry is current. With paths {a, b}, an empty choice
// gives a, the choice b gives b, and the choice c gives the list {a, b, c} with c current. Only an
// empty list together with an empty choice leaves no current entry.
ICCChoice iccChoice(const QStringList& paths, const QString& chosen) {
  ICCChoice choice{paths, std::nullopt};
  if (!chosen.isEmpty() && paths.contains(chosen)) {
    choice.current = chosen;
  } else if (chosen.isEmpty()) {
    if (!paths.isEmpty()) choice.current = paths.first();
  } else {
    // A chosen profile outside the folder is still offered.
    choice.paths << chosen;
    choice.current = chosen;
  }
  return choice;
}

// Runs in three steps: the picker delivers a path, the store's runner copies the file, and a
// queued call handles the result. The function can return before any of these are finished, so the
// callbacks capture copies and guarded pointers rather than references to locals.
void importIccProfile(ICCProfileKind kind, ICCProfileStores services, QWidget* context, ICCFailureReport report) {
  const ICCProfileStores s = services.resolved();
  // Static, so the default picker is still there if it calls back after this function has
  // returned.
  static DialogFilePicker dialogs;
  FilePicker& picker = s.picker ? *s.picker : dialogs;
  ICCProfileStore* store = s.store;
  // The widget may be destroyed before the result arrives. The guard then reads as null and the
  // failure text is taken from the application's translations.
  const QPointer<QWidget> guard(context);
  FilePicker::Picked picked = [kind, store, report, guard](const std::optional<QString>& path) {
    if (!path) {
      loaderLog().warning(QStringLiteral("No file selected"));
      // No selection still reloads the store, so the lists are brought up to date even though
      // nothing was imported.
      store->reload();
      return;
    }
    const QString source = *path;
    // Read before the job starts, so that the copy works on plain values and doesn't touch the
    // store from inside the runner.
    const QString documents = store->documentsDirectory();
    QPointer<ICCProfileStore> target(store);
    store->runner()([documents, kind, source, target, report, guard] {
      ICCImportResult result = copyIccProfile(documents, kind, source);
      // Posts the result to the application object's thread, whichever thread the runner used.
      // Reporting and reloading reach widgets, which Qt allows only in the GUI thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [source, target, report, guard, result = std::move(result)] {
            // If the store went away during the copy, the result is dropped without a log entry or
            // a report.
            if (!target) return;
            if (result.failure) {
              loaderLog().warning(QStringLiteral("Could not copy ICC profile from ") + source + QStringLiteral(" to ") +
                                  result.target + QStringLiteral(": ") + *result.failure);
              if (report) {
                report(textsFor(guard).prepare_icc_import_failed(profileFileName(source), *result.failure));
              }
              return;
            }
            if (result.copied) {
              loaderLog().fine(QStringLiteral("Copied ICC profile from ") + source + QStringLiteral(" to ") +
                               result.target);
            } else {
              loaderLog().fine(QStringLiteral("ICC profile ") + source + QStringLiteral(" is already in its folder"));
            }
            // Reached both after a copy and when the file was already in its folder; a failed copy
            // returns earlier and doesn't reload.
            target->reload();
          },
          Qt::QueuedConnection);
    });
  };
  const QStringList extensions{QStringLiteral("icc"), QStringLiteral("icm")};
  try {
    // The filter is tried first. If the picker throws, the same callback is used again with an
    // empty extension list, so the result is handled alike on both routes.
    picker.openFile(context, extensions, picked);
  } catch (const FilePickerError& error) {
    loaderLog().warning(QStringLiteral("File picker with filter failed, retrying without filter: ") +
                        QString::fromStdString(error.what()));
    picker.openFile(context, {}, picked);
  }
}

namespace {

// A question with a title, a text, Cancel and one confirming button; the caller connects the button.
struct QuestionDialog {
  // Created without a parent; both users pass it on to openDialogFrom. The confirming button is
  // its child and must not be used after the dialog is gone.
  QDialog* dialog;
  QPushButton* confirm;
};

QuestionDialog makeQuestionDialog(const QString& name, const QString& title, const QString& text, int textWidth,
                                  const QString& confirmText, const QString& confirmName, ButtonRole confirmRole,
                                  const AppLocalizations& texts) {
  auto* dialog = new QDialog;
  dialog->setObjectName(name);
  dialog->setModal(true);
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  QLabel* heading = makeDialogTitle(title, dialog, QStringLiteral("title"));
  layout->addWidget(heading);
  QLabel* body = makeLabel(LabelRole::body, text, dialog, QStringLiteral("body"));
  // A width of 0 means no limit: the delete question passes 520, the question about turning
  // profiles off passes 0.
  if (textWidth > 0) body->setMaximumWidth(textWidth);
  layout->addWidget(body);
  QPushButton* cancel =
      dialogButton(texts.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary, dialog);
  connectCloseAction(cancel);
  QPushButton* confirm = dialogButton(confirmText, confirmName, confirmRole, dialog);
  layout->addLayout(makeButtonRow({{cancel, ButtonRole::secondary}, {confirm, confirmRole}}));
  return {dialog, confirm};
}

}  // namespace

// Asks first and deletes only on confirmation. The path, the list and the documents folder are
// captured when the question opens, so later changes in the selector don't alter which file is
// removed.
void openDeleteIccProfileDialog(ICCProfileKind kind, const QString& path, const QStringList& paths,
                                ICCProfileStores services, QWidget* context, ICCFailureReport report) {
  const ICCProfileStores s = services.resolved();
  const AppLocalizations& texts = textsFor(context);
  const QuestionDialog question =
      makeQuestionDialog(QStringLiteral("iccDeleteDialog"), texts.prepare_icc_profileSelect_remove_title(),
                         texts.prepare_icc_profileSelect_remove_content(bidi::leftToRightValue(path)), 520,
                         texts.general_delete(), QStringLiteral("deleteButton"), ButtonRole::destructive, texts);
  QDialog* dialog = question.dialog;
  QPushButton* remove = question.confirm;
  ICCProfileStore* store = s.store;
  AppSettings* settings = s.settings;
  const QString documents = store->documentsDirectory();
  QObject::connect(
      remove, &QPushButton::clicked, dialog, [kind, path, paths, store, settings, documents, report, remove] {
        // Looked up again at the click, because the reference obtained above is not captured by
        // this handler.
        const AppLocalizations& t = textsFor(remove);
        QString failure;
        QFile file(path);
        // The folder check comes before the removal, so a chosen profile from outside the kind's
        // folder is never deleted from disk. Either failure fills the same text, and an empty text
        // means success.
        if (!isInProfileFolder(documents, kind, path)) {
          failure = QStringLiteral("not in the folder ") + iccProfileFolder(documents, kind);
        } else if (!file.remove()) {
          failure = file.errorString();
        }
        if (!failure.isEmpty()) {
          // List and choice stay as they are: the file is still there.
          selectorLog().warning(QStringLiteral("Could not delete ") + path + QStringLiteral(": ") + failure);
          if (report) report(t.prepare_icc_delete_failed(profileFileName(path), failure));
          closeOwningDialog(remove, QDialog::Rejected);
          return;
        }
        // The store and the setting change only after the file is gone. The choice then moves to
        // the first remaining path: deleting a from {a, b} selects b. If nothing remains, the
        // setting is left untouched.
        store->removePath(kind, path);
        QStringList remaining = paths;
        remaining.removeAll(path);
        if (!remaining.isEmpty()) settings->setIccProfilePath(kind, remaining.first());
        closeOwningDialog(remove, QDialog::Accepted);
      });
  openDialogFrom(context, dialog, s.navigator);
}

QString iccProfileKindLabel(ICCProfileKind kind, const AppLocalizations& texts) {
  switch (kind) {
    case ICCProfileKind::rgb:
      return QStringLiteral("RGB");
    case ICCProfileKind::cmyk:
      return QStringLiteral("CMYK");
    case ICCProfileKind::output:
      return texts.general_icc_output();
  }
  // Reached only for a value outside the cases above; the label is then empty.
  return {};
}

// One row for one profile kind: name, import, delete and drop-down. The services are resolved in
// the initializer list because the connections and the first refresh below need the settings and
// the store.
ICCSelector::ICCSelector(ICCProfileKind kind, QStringList paths, ICCProfileStores services, ICCFailureReport report,
                         QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      paths_(std::move(paths)),
      services_(services.resolved()),
      report_(std::move(report)) {
  setObjectName(QStringLiteral("iccSelector_") + iccProfileKindName(kind));
  const AppLocalizations& texts = textsFor(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  QLabel* name = makeLabel(LabelRole::body, iccProfileKindLabel(kind, texts), this, QStringLiteral("kindName"));
  name->setFixedWidth(90);
  row->addWidget(name);
  import_ = glyphButton(glyph::add, QStringLiteral("importButton"), texts.prepare_icc_import(), this);
  row->addWidget(import_);
  delete_ = glyphButton(glyph::delete_, QStringLiteral("deleteButton"), texts.general_delete(), this);
  delete_->setProperty("tone", QStringLiteral("danger"));
  // A hidden delete button keeps its place, so that the drop-downs of all rows line up.
  QSizePolicy keepPlace = delete_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  delete_->setSizePolicy(keepPlace);
  row->addWidget(delete_);
  dropdown_ = new DropdownField(
      {}, std::nullopt, [this](const QVariant& value) { choose(value); }, {}, this);
  dropdown_->setObjectName(QStringLiteral("profileDropdown"));
  // Long file names are cut; the tooltip holds the whole name.
  dropdown_->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  dropdown_->comboBox()->setMinimumContentsLength(12);
  dropdown_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(dropdown_, 1);
  row->addStretch(0);

  // Passing this as the context object ends the connection together with the selector, so the
  // handler can't run on a destroyed row.
  connect(import_, &QToolButton::clicked, this, [this] { importIccProfile(kind_, services_, this, report_); });
  connect(delete_, &QToolButton::clicked, this, [this] {
    // Uses the choice as of the latest refresh, including a profile from outside the folder that
    // was appended to the list. Without a current entry the click does nothing.
    if (choice_.current) openDeleteIccProfileDialog(kind_, *choice_.current, choice_.paths, services_, this, report_);
  });
  // This signal is how a new choice gets back to the row, as choose() only writes the setting and
  // doesn't update the drop-down itself.
  connect(services_.settings, &AppSettings::changed, this, &ICCSelector::refresh);
  refresh();
}

// An unchanged list returns early, which avoids rebuilding the drop-down each time the store
// reports a change that concerns another kind.
void ICCSelector::setPaths(const QStringList& paths) {
  if (paths == paths_) return;
  paths_ = paths;
  refresh();
}

// Recomputes the whole row from the path list and the stored choice, so it can be called at any
// time after construction. It never writes the setting: a first path picked for an empty choice is
// shown but not saved.
void ICCSelector::refresh() {
  const QString chosen = services_.settings->iccProfilePath(kind_);
  choice_ = iccChoice(paths_, chosen);
  if (!choice_.current) {
    selectorLog().warning(QStringLiteral("ICCSelector: Error finding selected profile: No element, ") + chosen);
  }
  // Deleting needs a second entry to fall back on and a file inside the kind's folder. With {a} in
  // the folder and an outside choice c, the list has two entries, but c is not in the folder and
  // the button is hidden.
  const bool deletable = choice_.current && choice_.paths.size() > 1 &&
                         isInProfileFolder(services_.store->documentsDirectory(), kind_, *choice_.current);
  delete_->setVisible(deletable);
  dropdown_->setVisible(choice_.current.has_value());
  std::vector<DropdownEntry> entries;
  // The full path is the value and the file name is only the caption, so two profiles with the
  // same file name still differ as choices.
  for (const QString& path : choice_.paths) entries.push_back({QVariant(path), profileFileName(path)});
  dropdown_->setEntries(std::move(entries));
  dropdown_->setValue(choice_.current ? std::optional<QVariant>(*choice_.current) : std::nullopt);
  QComboBox* combo = dropdown_->comboBox();
  // The tooltips belong to the combo box items, so they are set again after each replacement of
  // the entries.
  for (int i = 0; i < combo->count(); ++i) combo->setItemData(i, combo->itemText(i), Qt::ToolTipRole);
  dropdown_->setToolTip(choice_.current ? profileFileName(*choice_.current) : QString());
}

// Accepts only a non-null string. Anything else is logged and leaves the stored path as it was.
void ICCSelector::choose(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    selectorLog().warning(QStringLiteral("ICCSelector: newValue is null: ") + value.toString());
    return;
  }
  if (value.typeId() != QMetaType::QString) {
    selectorLog().warning(QStringLiteral("ICCSelector: newValue is not a string: ") + value.toString());
    return;
  }
  selectorLog().fine(QStringLiteral("ICCSelector: newValue: ") + value.toString());
  services_.settings->setIccProfilePath(kind_, value.toString());
}

// Builds all widgets first, then connects to the store and refreshes once. The selectors start
// with empty lists and get their paths from that refresh, which also shows a listing failure that
// happened before the dialog opened.
ICCProfileDialog::ICCProfileDialog(ICCProfileStores services, QWidget* parent)
    : QDialog(parent), services_(services.resolved()) {
  setObjectName(QStringLiteral("iccProfileDialog"));
  setModal(true);
  const AppLocalizations& texts = textsFor(parent);
  setWindowTitle(texts.prepare_icc_profileSelect_title());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);

  auto* titleRow = new QHBoxLayout;
  QLabel* title = makeLabel(LabelRole::title, texts.prepare_icc_profileSelect_title(), this, QStringLiteral("title"));
  // The title takes the row's room and wraps only when that is too narrow.
  titleRow->addWidget(title, 1);
  QToolButton* refreshButton =
      glyphButton(glyph::refresh, QStringLiteral("refreshButton"), texts.prepare_icc_refresh(), this);
  titleRow->addWidget(refreshButton);
  QToolButton* folderButton =
      glyphButton(glyph::folderOpen, QStringLiteral("openFolderButton"), texts.prepare_icc_openFolder(), this);
  titleRow->addWidget(folderButton);
  auto* info = new InfoButton(texts.prepare_icc_info_title(), texts.prepare_icc_info_content(), this);
  info->setNavigator(services_.navigator);
  titleRow->addWidget(info);
  layout->addLayout(titleRow);

  body_ = new QStackedWidget(this);
  // Must follow the creation of the stack, whose size it sets.
  fitBody();
  auto* waiting = new QWidget(body_);
  auto* waitingLayout = new QVBoxLayout(waiting);
  auto* spinner = new BusySpinner(waiting);
  spinner->setObjectName(QStringLiteral("spinner"));
  waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  // The waiting page has to be added first: refresh() and showsSpinner() rely on it having index 0
  // and the selector list index 1.
  body_->addWidget(waiting);
  auto* scroll = new QScrollArea(body_);
  scroll->setObjectName(QStringLiteral("selectors"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  // An import can finish after the dialog was destroyed. The guard turns such a late report into a
  // no-op.
  const ICCFailureReport report = [guard = QPointer<ICCProfileDialog>(this)](const QString& text) {
    if (guard) guard->reportFailure(text);
  };
  for (ICCProfileKind kind : kIccProfileKinds) {
    auto* selector = new ICCSelector(kind, {}, services_, report, list);
    selectors_.push_back(selector);
    listLayout->addWidget(selector);
  }
  listLayout->addStretch(1);
  scroll->setWidget(list);
  body_->addWidget(scroll);
  layout->addWidget(body_);

  failure_ = makeLabel(LabelRole::error, QString(), this, QStringLiteral("failureText"));
  failure_->setMaximumWidth(600);
  // Hidden explicitly, since failureText() uses this state to tell whether there is a failure to
  // return.
  failure_->hide();
  layout->addWidget(failure_);

  auto* box = new QDialogButtonBox(this);
  QPushButton* close = box->addButton(escapeMnemonics(texts.general_close()), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setAutoDefault(false);
  connectCloseAction(close);
  layout->addWidget(box);

  ICCProfileStore* store = services_.store;
  connect(refreshButton, &QToolButton::clicked, this, [store] { store->reload(); });
  connect(folderButton, &QToolButton::clicked, this, [this, store] {
    const QUrl url = QUrl::fromLocalFile(store->documentsDirectory());
    // A missing opener and a failed opening are treated alike: both are only logged.
    if (services_.opener == nullptr || !services_.opener->open(url)) {
      selectorLog().warning(QStringLiteral("Could not open ") + url.toString());
    }
  });
  connect(store, &ICCProfileStore::changed, this, &ICCProfileDialog::refresh);
  // Must come last, because it uses the stack, the selectors and the failure label.
  refresh();
}

// Returns null if no row has this kind. The row stays owned by the dialog's widget tree.
ICCSelector* ICCProfileDialog::selector(ICCProfileKind kind) const {
  for (ICCSelector* s : selectors_) {
    if (s->kind() == kind) return s;
  }
  return nullptr;
}

// Fits the body again because the parent window may have been resized between construction and
// showing.
void ICCProfileDialog::showEvent(QShowEvent* event) {
  fitBody();
  QDialog::showEvent(event);
}

void ICCProfileDialog::fitBody() {
  constexpr QSize kBody(600, 400);
  // The room a window leaves a dialog: its width less the margin kept around dialogs.
  constexpr int kWindowMargin = 16;
  int width = kBody.width();
  if (QWidget* parent = parentWidget()) {
    // The margin and padding are taken off on both sides, then the result is held between 240 and
    // 600. A parent window 200 wide therefore gives 240, and a very wide one gives 600. Without a
    // parent the width is 600; the height is 400 in each case.
    width = std::clamp(parent->window()->width() - 2 * (kWindowMargin + kDialogPadding), 240, kBody.width());
  }
  body_->setFixedSize(width, kBody.height());
}

bool ICCProfileDialog::showsSpinner() const { return body_->currentIndex() == 0; }

// isHidden() is true only for a label hidden by itself, so the text can be read even while the
// dialog has not been shown yet.
QString ICCProfileDialog::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

// Replaces the previous message, and an empty text hides the label.
void ICCProfileDialog::reportFailure(const QString& text) {
  failure_->setText(text);
  failure_->setVisible(!text.isEmpty());
}

// Copies the store's state into the widgets. An empty map shows the spinner page, while a kind
// that is absent from a filled map gets an empty list.
void ICCProfileDialog::refresh() {
  const ICCProfileMap& profiles = services_.store->profiles();
  if (const auto& failure = services_.store->lastFailure()) {
    reportFailure(textsFor(this).prepare_icc_list_failed(*failure));
  }
  body_->setCurrentIndex(profiles.empty() ? 0 : 1);
  for (ICCSelector* selector : selectors_) {
    const auto it = profiles.find(selector->kind());
    selector->setPaths(it == profiles.end() ? QStringList() : it->second);
  }
}

bool openIccProfileDialog(QWidget* context, ICCProfileStores services) {
  const ICCProfileStores s = services.resolved();
  return openDialogFrom(context, new ICCProfileDialog(s, context), s.navigator);
}

// Shows the setting and asks before turning it off. Its state follows both the settings and the
// print file selection.
ApplyIccSwitch::ApplyIccSwitch(ApplyIccSwitchStores stores, QWidget* parent)
    : QWidget(parent),
      settings_(&storeOrLocated(stores.settings)),
      selection_(&storeOrLocated(stores.selection)),
      navigator_(stores.navigator) {
  setObjectName(QStringLiteral("applyIccSwitch"));
  setFixedSize(48, 48);
  switch_ = new ToggleSwitch(this);
  switch_->setObjectName(QStringLiteral("applyIccToggle"));
  switch_->setFixedSize(44, 26);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(switch_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  // clicked comes from the user's action and not from setChecked(), so neither refresh() nor the
  // reset below can start this handler again. By then the button has already toggled, so the
  // argument is the new state.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
    if (on) {
      settings_->setApplyIccProfiles(true);
    } else {
      // Stays on until the user confirms.
      switch_->setChecked(true);
      askToTurnOff();
    }
  });
  connect(settings_, &AppSettings::changed, this, &ApplyIccSwitch::refresh);
  connect(selection_, &PrintFileSelection::selectionChanged, this, &ApplyIccSwitch::refresh);
  refresh();
}

// The switch can't be used while a print file is selected, and it is enabled again when the
// selection is cleared.
void ApplyIccSwitch::refresh() {
  switch_->setChecked(settings_->applyICCProfiles());
  switch_->setEnabled(!selection_->selectedFileId().has_value());
}

// Only the confirming button writes the setting. Cancelling changes nothing, and the switch was
// already put back to on before the question opened.
void ApplyIccSwitch::askToTurnOff() {
  const AppLocalizations& texts = textsFor(this);
  const QuestionDialog question = makeQuestionDialog(
      QStringLiteral("iccDisableDialog"), texts.prepare_icc_disable_title(), texts.prepare_icc_disable_content(), 0,
      texts.general_ok(), QStringLiteral("confirmButton"), ButtonRole::primary, texts);
  QDialog* dialog = question.dialog;
  QPushButton* confirm = question.confirm;
  // The question may still be open when the settings object is destroyed; the click then only
  // closes the dialog.
  QPointer<AppSettings> settings(settings_);
  connect(confirm, &QPushButton::clicked, dialog, [settings, confirm] {
    if (settings) settings->setApplyIccProfiles(false);
    closeOwningDialog(confirm, QDialog::Accepted);
  });
  openDialogFrom(this, dialog, navigator_);
}

}  // namespace kv
