/*
 * Shows the nozzle offsets and ink temperatures for editing, and keeps named profiles of the
 * offsets. The calibration page owns one profile model, shared by the selector and the offset
 * table: a profile chosen in the first reaches the second through the model's changed signal. Both
 * editing pages keep the values last seen from the printer beside a working copy that the fields
 * show. An edit goes into the working copy and, as a pending change, into the settings editor. A
 * refresh replaces the working copy just when a source has really changed, so that edits survive
 * unrelated updates.
 */
#include "settings/calibration/calibration_pages.h"

#include "controls/channel_names.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/navigator.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/codec.h"
#include "printer/protocol/fields.h"
#include "settings/pages/head_pages.h"
#include "settings/editor/printer_settings_editor.h"
#include "foundation/widgets/message_dialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

using k5::globals::InkChannel;

// Compares the messages by content; the refreshes use this to tell a real change from a repeated
// report.
bool sameMap(const k5::globals::ChannelMap& a, const k5::globals::ChannelMap& b) {
  return protocol::messagesEqual(a, b);
}

// Two missing maps are equal, while a missing one differs from any present one, even from one with
// zeros alone.
bool sameOptionalMap(const std::optional<k5::globals::ChannelMap>& a, const std::optional<k5::globals::ChannelMap>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameMap(*a, *b);
}

}  // namespace

// ---- OffsetSpinBox ----------------------------------------------------------------------------

OffsetSpinBox::OffsetSpinBox(const QString& label, qint64 value, bool enabled, std::function<void(qint64)> onChanged,
                             QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("offsetSpinBox"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // A long channel name wraps rather than widening its column past a narrow page.
  QLabel* title = makeLabel(LabelRole::body, label, this);
  title->setProperty("role", QStringLiteral("fieldLabel"));
  column->addWidget(title);
  spin_ = new QSpinBox(this);
  spin_->setRange(-100, 100);
  spin_->setSingleStep(1);
  spin_->setEnabled(enabled);
  // "-100" and the arrows fit in 72: the three columns then share a narrow page.
  spin_->setMinimumWidth(72);
  // Disabled, the theme draws the value at half the text colour: a palette set here lost to the
  // theme's style sheet, and the value showed in full black.
  column->addWidget(spin_);
  // Set before the signal is connected, so the starting value is not reported as an edit.
  setValue(value);
  // Reports what the user enters. The flag keeps values set by the program from coming back as
  // edits.
  connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!updating_ && onChanged_) onChanged_(v);
  });
}

// Shows a value without calling onChanged_. It is clamped before the narrowing to int, so a very
// large number cannot wrap round: 140 shows as 100. This changes the display alone; the caller's
// own copy keeps 140.
void OffsetSpinBox::setValue(qint64 value) {
  updating_ = true;
  spin_->setValue(static_cast<int>(std::clamp<qint64>(value, -100, 100)));
  updating_ = false;
}

// ---- VerticalOffsetTable ----------------------------------------------------------------------

VerticalOffsetTable::VerticalOffsetTable(ProfileSelectorModel& model, const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), model_(&model) {
  setObjectName(QString::fromLatin1(kKey));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  const k5::settings::Settings& s = printer().settings();
  // For each of the three columns the table holds what the printer last reported, what the profile
  // last held, and the working values on show.
  printer_ = {s.voffsetsup(), s.voffsetsdown(), s.hoffsets()};
  working_ = printer_;
  if (model.loaded()) {
    // A profile loaded before the table was built is noted but not applied: the fields start with
    // the printer's values, and the next refresh does not take this profile for a new one.
    profile_ = {model.loaded()->vOffsetsUp, model.loaded()->vOffsetsDown, model.loaded()->hOffsets};
  }
  profileLoads_ = model.loadCount();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 8, 16, 16);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  const QString titles[] = {l10n.settings_calibration_verticalUp_title(),
                            l10n.settings_calibration_verticalDown_title(),
                            l10n.settings_calibration_horizontal_title()};
  for (int k = 0; k < 3; ++k) {
    // Long titles wrap, so that the three columns fit a narrow page.
    QLabel* title = heading(titles[k]);
    title->setWordWrap(true);
    grid->addWidget(title, 0, k, Qt::AlignBottom);
  }
  // Row 0 holds the titles, so channel c goes into row c + 1 and the five channels fill rows 1 to
  // 5.
  for (int c = 0; c < 5; ++c) {
    for (int k = 0; k < 3; ++k) {
      const auto channel = static_cast<InkChannel>(c);
      const auto column = static_cast<Column>(k);
      // Cyan is the reference of the other channels up and across.
      const bool enabled = !(c == k5::globals::CYAN && (column == up || column == horizontal));
      auto* box = new OffsetSpinBox(
          channelName(channel, l10n), protocol::channelValue(working_[k], channel), enabled,
          [this, channel, column](qint64 v) { change(channel, column, v); }, this);
      // Channel first, then column: "offset_2_1" is channel 2 in the downward column.
      box->setObjectName(QStringLiteral("offset_%1_%2").arg(c).arg(k));
      boxes_[c][k] = box;
      grid->addWidget(box, c + 1, k);
    }
  }
  // Row 6 and column 3 are empty and take the spare room, which keeps the boxes together at the
  // top and at the start.
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(3, 1);
  connect(model_, &ProfileSelectorModel::changed, this, &VerticalOffsetTable::refresh);
  watchStores();
}

// Compares each source with what was last seen of it and takes over just the maps that differ.
// When neither has changed, the working values stay, edits included.
void VerticalOffsetTable::refresh() {
  const k5::settings::Settings& s = printer().settings();
  const k5::globals::ChannelMap printerMaps[] = {s.voffsetsup(), s.voffsetsdown(), s.hoffsets()};
  std::optional<k5::globals::ChannelMap> profileMaps[3];
  if (model_ && model_->loaded()) {
    profileMaps[0] = model_->loaded()->vOffsetsUp;
    profileMaps[1] = model_->loaded()->vOffsetsDown;
    profileMaps[2] = model_->loaded()->hOffsets;
  }
  // A load of the same profile again counts as new, so that it replaces edits made since.
  const bool newLoad = model_ && model_->loadCount() != profileLoads_;
  // Noted after the comparison above; the other way round, no load would ever count as new.
  if (model_) profileLoads_ = model_->loadCount();
  auto takeProfile = [&](int k) {
    if (!newLoad && sameOptionalMap(profileMaps[k], profile_[k])) return;
    // A profile that is no longer loaded is noted as missing, but the working values stay:
    // unloading does not reset the fields.
    profile_[k] = profileMaps[k];
    if (profileMaps[k]) working_[k] = *profileMaps[k];
  };
  auto takePrinter = [&](int k) {
    // Suppose the printer reported 3 and the user entered 5. A further report of 3 leaves the 5 in
    // place. A report of 4 replaces the whole map, and with it edits to other channels in the same
    // column.
    if (sameMap(printerMaps[k], printer_[k])) return;
    printer_[k] = printerMaps[k];
    working_[k] = printerMaps[k];
  };
  // When a load and a printer report meet, the printer's values win.
  takeProfile(up);
  takeProfile(down);
  takePrinter(up);
  takePrinter(down);
  takeProfile(horizontal);
  takePrinter(horizontal);
  const bool fifth = printer().deviceState().fifthavailable();
  for (int c = 0; c < 5; ++c) {
    for (int k = 0; k < 3; ++k) {
      // Goes through the box's setValue(), which does not call change(): a refresh adds nothing to
      // the pending changes.
      boxes_[c][k]->setValue(protocol::channelValue(working_[k], static_cast<InkChannel>(c)));
      if (c == k5::globals::FIFTH) boxes_[c][k]->setVisible(fifth);
    }
  }
}

// Records one edit twice: in the working map, which the boxes show, and in the editor's pending
// values. The working map comes first, so a refresh set off by the editor already finds the new
// value.
void VerticalOffsetTable::change(InkChannel channel, Column column, qint64 value) {
  protocol::setChannelValue(working_[column], channel, value);
  PrinterSettingsEditor& e = editor();
  const std::optional<ChannelValues>& pending = column == up     ? e.vOffsetsUp()
                                                : column == down ? e.vOffsetsDown()
                                                                 : e.hOffsets();
  // Starts from the pending values so that earlier edits in this column are kept: with magenta at
  // 5 pending, setting yellow to -3 hands over both. With nothing pending it starts empty, so
  // channels the user has not touched are not sent along.
  ChannelValues fresh = pending.value_or(ChannelValues());
  fresh.set(channel, value);
  if (column == up) {
    e.setVOffsetsUp(fresh);
  } else if (column == down) {
    e.setVOffsetsDown(fresh);
  } else {
    e.setHOffsets(fresh);
  }
}

// ---- CalibrationProfileSelector ---------------------------------------------------------------

CalibrationProfileSelector::CalibrationProfileSelector(ProfileSelectorModel& model, const SettingsPageStores& stores,
                                                       QWidget* parent)
    : QWidget(parent),
      model_(&model),
      printer_(&storeOrLocated(stores.printer)),
      editor_(&storeOrLocated(stores.editor)) {
  // The menu starts without entries; the refresh at the end of the constructor fills it and sets
  // the state of the buttons.
  setObjectName(QStringLiteral("calibrationProfileSelector"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 0);
  menu_ = new DropdownField(
      {}, std::nullopt, [this](const QVariant& value) { choose(value.toString()); },
      l10n.settings_calibration_profile_hint(), this);
  menu_->setObjectName(QStringLiteral("calibrationProfileMenu"));
  // 300 wide where there is room; narrower on a narrow page rather than scrolling sideways.
  menu_->setMinimumWidth(120);
  menu_->setMaximumWidth(300);
  menu_->setSizePolicy(QSizePolicy::Expanding, menu_->sizePolicy().verticalPolicy());
  row->addWidget(menu_, 1);
  add_ = glyphToolButton(glyph::add, QStringLiteral("addProfileButton"), {}, this);
  delete_ = glyphToolButton(glyph::delete_, QStringLiteral("deleteProfileButton"), {}, this);
  row->addWidget(add_);
  row->addWidget(delete_);
  // Takes only what the drop-down leaves beyond its 300 px: on a narrow page the drop-down has
  // the room first.
  row->addStretch(0);
  connect(add_, &QToolButton::clicked, this, &CalibrationProfileSelector::openSaveDialog);
  connect(delete_, &QToolButton::clicked, this, &CalibrationProfileSelector::openDeleteDialog);
  // The entries depend on the model, the add button on the editor and the printer, so each of the
  // three triggers a refresh.
  connect(model_, &ProfileSelectorModel::changed, this, &CalibrationProfileSelector::refresh);
  connect(editor_, &PrinterSettingsEditor::changed, this, &CalibrationProfileSelector::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

// One reported map is enough. The presence flags matter because an unreported map reads as zeros,
// which could not be told from real offsets by their values.
bool CalibrationProfileSelector::printerHasOffsets() const {
  const k5::settings::Settings& s = printer_->settings();
  return printer_->connected() && (s.has_voffsetsup() || s.has_voffsetsdown() || s.has_hoffsets());
}

void CalibrationProfileSelector::refresh() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // A selected profile that has disappeared from the model, by deletion for example, is deselected
  // here; this also disables the delete button below.
  if (selected_ && (!model_ || !model_->names().contains(*selected_))) selected_.reset();
  std::vector<DropdownEntry> entries;
  if (model_) {
    for (const QString& name : model_->names()) entries.push_back({QVariant(name), name});
  }
  // The entries are replaced before the value is set, so that the selected name is already among
  // them.
  menu_->setEntries(entries);
  menu_->setValue(selected_ ? std::optional<QVariant>(QVariant(*selected_)) : std::nullopt);
  // A profile of the printer's defaults would zero the calibration when loaded.
  if (editor_->hasUnsavedChanges()) {
    // Saving copies the printer's settings, not the pending edits, so a profile made now would
    // lack what the user sees in the table. This is tested first, so its tooltip is shown even
    // when the printer is not connected.
    add_->setEnabled(false);
    add_->setToolTip(l10n.settings_calibration_profile_add_tooltip_not_saved());
  } else if (!printerHasOffsets()) {
    add_->setEnabled(false);
    add_->setToolTip(l10n.update_error_printer_not_connected());
  } else {
    add_->setEnabled(true);
    add_->setToolTip(l10n.settings_calibration_profile_add_tooltip());
  }
  delete_->setEnabled(selected_.has_value());
  delete_->setToolTip(l10n.general_delete());
}

// The new name is set before loading, so a refresh during the load already shows it. If the load
// fails, the previous selection returns and the refresh moves the menu back to it.
void CalibrationProfileSelector::choose(const QString& name) {
  if (!model_) return;
  const std::optional<QString> previous = selected_;
  selected_ = name;
  const ProfileError error = loadCalibrationProfile(*model_, name);
  if (!error.isEmpty()) {
    selected_ = previous;
    refresh();
    showMessageBar(this, AppLocalizations::of(this).settings_calibration_profile_failed(error));
    return;
  }
  refresh();
}

void CalibrationProfileSelector::openSaveDialog() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  auto* dialog =
      new MessageDialog(this, QStringLiteral("saveProfileDialog"), l10n.settings_calibration_profile_add_dia_title(),
                        l10n.settings_calibration_profile_add_dia_body());
  // Filled with the name typed last, which is kept when the dialog is cancelled, so reopening it
  // does not lose the text.
  auto* field = new QLineEdit(typedName_, dialog);
  field->setObjectName(QStringLiteral("profileNameField"));
  dialog->addContent(field);
  QLabel* error = makeLabel(LabelRole::body, QString(), dialog, QStringLiteral("profileNameError"));
  setRole(error, roles::fieldError);
  error->hide();
  dialog->addContent(error);
  QPushButton* cancel = dialog->addButton(l10n.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary);
  QPushButton* save = dialog->addButton(l10n.general_save(), QStringLiteral("saveButton"), ButtonRole::primary);
  connectCloseAction(cancel);
  // textEdited reports typing by the user and not text set by the program.
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { typedName_ = text; });
  // The button and the Enter key share this. The name is checked first, and an invalid one reaches
  // no save. Any problem is shown under the field and the dialog stays open for another try.
  auto submit = [this, dialog, field, error] {
    const QString name = field->text();
    QString problem;
    if (!isValidProfileName(name)) {
      problem = AppLocalizations::of(dialog).settings_calibration_profile_name_invalid();
    } else if (model_) {
      // Read at the moment of saving, so the profile gets the printer's current offsets even if
      // they changed while the dialog was open.
      const k5::settings::Settings& s = printer_->settings();
      const ProfileError failed = saveCalibrationProfile(*model_, name, s.hoffsets(), s.voffsetsup(), s.voffsetsdown());
      if (!failed.isEmpty()) problem = AppLocalizations::of(dialog).settings_calibration_profile_failed(failed);
    }
    if (!problem.isEmpty()) {
      error->setText(problem);
      error->show();
      return;
    }
    dialog->accept();
  };
  connect(save, &QPushButton::clicked, dialog, submit);
  connect(field, &QLineEdit::returnPressed, dialog, submit);
  openDialogFrom(this, dialog);
}

void CalibrationProfileSelector::openDeleteDialog() {
  if (!selected_) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // Copied, because the selection can change while the dialog is open; the profile deleted is the
  // one named in its title.
  const QString name = *selected_;
  auto* dialog = new MessageDialog(this, QStringLiteral("deleteProfileDialog"),
                                   l10n.settings_calibration_deleteProfile_dia_title(name),
                                   l10n.settings_calibration_deleteProfile_dia_body());
  QPushButton* cancel = dialog->addButton(l10n.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary);
  QPushButton* remove = dialog->addButton(l10n.general_delete(), QStringLiteral("deleteButton"), ButtonRole::primary);
  connectCloseAction(cancel);
  connect(remove, &QPushButton::clicked, dialog, [this, dialog, name] {
    // The dialog closes whatever the outcome, and a failure is then shown on the page instead.
    dialog->accept();
    if (!model_) return;
    const ProfileError failed = deleteCalibrationProfile(*model_, name);
    if (!failed.isEmpty()) showMessageBar(this, AppLocalizations::of(this).settings_calibration_profile_failed(failed));
  });
  openDialogFrom(this, dialog);
}

// ---- CalibrationPage --------------------------------------------------------------------------

CalibrationPage::CalibrationPage(const SettingsPageStores& stores, ProfileFolder folder, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("calibrationPage"));
  // Created before the selector and the table, which both take a reference to it, and owned by the
  // page.
  model_ = new ProfileSelectorModel(std::move(folder), stores.editor, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  selector_ = new CalibrationProfileSelector(*model_, stores, this);
  // Placed outside the scroll area, so the profile menu stays in view while the offsets scroll.
  column->addWidget(selector_);
  column->addSpacing(16);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The bar is hidden, but a table taller than the page can still be scrolled with the wheel.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_ = new VerticalOffsetTable(*model_, stores, scroll);
  scroll->setWidget(table_);
  column->addWidget(scroll, 1);
}

// ---- InkTemperaturePage -----------------------------------------------------------------------

InkTemperaturePage::InkTemperaturePage(const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent),
      seen_(printer().settings().inktemperature()),
      working_(printer().settings().inktemperature()) {
  // seen_ holds the target last reported by the printer and working_ the one on show. Both start
  // equal and part when the user edits.
  setObjectName(QStringLiteral("inkTemperaturePage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* flow = new FlowLayout(this, 8, 8);
  flow->setContentsMargins(16, 8, 16, 16);
  const k5::globals::ChannelMap& measured = printer().deviceState().inktemperature();
  for (int c = 0; c < 5; ++c) {
    const auto channel = static_cast<InkChannel>(c);
    fields_[c] = new InkTemperatureField(
        channelName(channel, l10n), protocol::channelValue(seen_, channel), protocol::channelValue(measured, channel),
        protocol::channelValue(working_, channel),
        [this, channel](qint64 value) {
          protocol::setChannelValue(working_, channel, value);
          // As in the offset table, the new value is added to the edits still pending, so changing
          // one channel does not discard another.
          ChannelValues fresh = editor().inkTemperature().value_or(ChannelValues());
          fresh.set(channel, value);
          editor().setInkTemperature(fresh);
        },
        this);
    fields_[c]->setObjectName(QStringLiteral("inkTemperatureField%1").arg(c));
    flow->addWidget(fields_[c]);
  }
  watchStores();
}

// Takes over a new target from the printer and drops the edits made on top of the old one. With a
// target of 40 edited to 42, a refresh that still reports 40 keeps the 42.
void InkTemperaturePage::refresh() {
  const k5::globals::ChannelMap& target = printer().settings().inktemperature();
  if (!sameMap(target, seen_)) {
    seen_ = target;
    working_ = target;
  }
  // Measured temperatures are read anew on each refresh and have no part in the comparison above,
  // so a changing reading does not disturb an edit.
  const k5::globals::ChannelMap& measured = printer().deviceState().inktemperature();
  for (int c = 0; c < 5; ++c) {
    const auto channel = static_cast<InkChannel>(c);
    fields_[c]->setValues(protocol::channelValue(seen_, channel), protocol::channelValue(measured, channel),
                          protocol::channelValue(working_, channel));
  }
  // The fifth field exists even without a fifth channel and is just hidden, so it can appear when
  // the printer reports one.
  fields_[k5::globals::FIFTH]->setVisible(printer().deviceState().fifthavailable());
}

}  // namespace kv
