/*
 * Holds the options of the next print job, mirrors most of them in a preference store and turns
 * the print mode into the job's channel map. A table of keys ties each stored option to its field,
 * its value on creation and its value when absent; the constructor, the setters and
 * readPrintOptions work through it. Setters of stored options end in assign, which updates the
 * field, writes the key and emits changed, in that order. loadPrintOptions constructs a model and
 * then fills it from the store.
 */
#include "printing/print_options_model.h"

#include "foundation/platform/platform.h"
#include "foundation/preference_forms.h"
#include "l10n/app_localizations.h"
#include "prepare/page/print_file_list.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace kv {

using k5::globals::InkChannel;
using k5::printjob::ChannelMode;

QString printModeText(PrintMode mode) {
  switch (mode) {
    case PrintMode::CMYK:
      return QStringLiteral("PrintMode.CMYK");
    case PrintMode::W:
      return QStringLiteral("PrintMode.W");
    case PrintMode::CMYKW:
      return QStringLiteral("PrintMode.CMYKW");
    case PrintMode::CMYK_W:
      return QStringLiteral("PrintMode.CMYK_W");
    case PrintMode::W_CMYK:
      return QStringLiteral("PrintMode.W_CMYK");
    case PrintMode::CMYK_W_CMYK:
      return QStringLiteral("PrintMode.CMYK_W_CMYK");
    case PrintMode::Custom:
      return QStringLiteral("PrintMode.Custom");
  }
  return {};
}

QString printModeLabel(PrintMode mode, const AppLocalizations& texts) {
  switch (mode) {
    case PrintMode::CMYK:
      return texts.general_print_mode_cmyk();
    case PrintMode::W:
      return texts.general_print_mode_w();
    case PrintMode::CMYKW:
      return texts.general_print_mode_cmykw();
    case PrintMode::CMYK_W:
      return texts.general_print_mode_cmyk_w();
    case PrintMode::W_CMYK:
      return texts.general_print_mode_w_cmyk();
    case PrintMode::CMYK_W_CMYK:
      return texts.general_print_mode_cmyk_w_cmyk();
    case PrintMode::Custom:
      return QStringLiteral("Custom");
  }
  return {};
}

ChannelModes defaultCustomChannelModes() {
  return {{InkChannel::CYAN, ChannelMode::NORMAL},
          {InkChannel::MAGENTA, ChannelMode::NORMAL},
          {InkChannel::YELLOW, ChannelMode::NORMAL},
          {InkChannel::KEY, ChannelMode::NORMAL},
          {InkChannel::FIFTH, ChannelMode::NORMAL}};
}

// The four colour channels share one mode in all but Custom, and the fifth channel gets its own.
// In the layered modes the two take different parts: CMYK_W gives the colours LEFT and the fifth
// RIGHT_FULL, W_CMYK swaps the sides, and CMYK_W_CMYK puts the fifth in the middle.
k5::printjob::CreatePrintjob::ChannelMap channelMapForPrintMode(PrintMode mode, const ChannelModes& custom) {
  k5::printjob::CreatePrintjob::ChannelMap map;
  auto set = [&map](ChannelMode colours, ChannelMode fifth) {
    map.set_cyan(colours);
    map.set_magenta(colours);
    map.set_yellow(colours);
    map.set_key(colours);
    map.set_fifth(fifth);
  };
  switch (mode) {
    case PrintMode::CMYK:
      set(ChannelMode::NORMAL, ChannelMode::NO);
      break;
    case PrintMode::W:
      set(ChannelMode::NO, ChannelMode::FULL);
      break;
    case PrintMode::CMYKW:
      set(ChannelMode::NORMAL, ChannelMode::FULL);
      break;
    case PrintMode::CMYK_W:
      set(ChannelMode::LEFT, ChannelMode::RIGHT_FULL);
      break;
    case PrintMode::W_CMYK:
      set(ChannelMode::RIGHT, ChannelMode::LEFT_FULL);
      break;
    case PrintMode::CMYK_W_CMYK:
      set(ChannelMode::OUTSIDE, ChannelMode::MIDDLE_FULL);
      break;
    case PrintMode::Custom: {
      // A channel absent from the map gets a fallback, so an empty map prints like CMYK: colours
      // NORMAL, fifth NO. That differs from defaultCustomChannelModes, where the fifth is NORMAL.
      auto entry = [&custom](InkChannel channel, ChannelMode missing) {
        const auto it = custom.find(channel);
        return it == custom.end() ? missing : it->second;
      };
      map.set_cyan(entry(InkChannel::CYAN, ChannelMode::NORMAL));
      map.set_magenta(entry(InkChannel::MAGENTA, ChannelMode::NORMAL));
      map.set_yellow(entry(InkChannel::YELLOW, ChannelMode::NORMAL));
      map.set_key(entry(InkChannel::KEY, ChannelMode::NORMAL));
      map.set_fifth(entry(InkChannel::FIFTH, ChannelMode::NO));
      break;
    }
  }
  return map;
}

// Takes 64 bits so that a stored integer is checked before it is narrowed; 4294967300 would
// otherwise turn into 4 and pass.
bool isPrintPassCount(qint64 passes) {
  return std::find(kPrintPassCounts.begin(), kPrintPassCounts.end(), passes) != kPrintPassCounts.end();
}

namespace {

using preferences::Bounded;
using preferences::Flag;
using preferences::Index;
using preferences::Text;

// A count of kPrintPassCounts, written as an int.
struct PassCount {
  using Value = int;
  static std::optional<int> read(const platform::PreferenceStore& store, const QString& key) {
    const auto passes = preferences::readInteger(store, key);
    if (!passes || !isPrintPassCount(*passes)) return std::nullopt;
    return static_cast<int>(*passes);
  }
  static QVariant stored(int passes) { return passes; }
};

}  // namespace

// The stored options, each with its value on creation and its value after readPrintOptions when
// the key is absent; a stored value the application never writes (another kind, an index or
// count outside its range) counts as absent. startUpwards and the custom channel modes are not
// stored.
struct PrintOptionsModel::Keys {
  // readOrder below must list every key: the constructor and readPrintOptions walk only that
  // tuple, so a key left out gets neither its created nor its stored value.
  static inline const Key<Bounded<int, 0, kSortOrderCount - 1>> sortBy{
      .name = "sortBy", .field = &PrintOptionsModel::sortBy_, .absent = 0, .created = 0};
  static inline const Key<Bounded<qint64, 0, kMaxStartSwath>> startAt{
      .name = "startAt", .field = &PrintOptionsModel::startAt_, .absent = 0, .created = 0};
  // None removes the key.
  static inline const Key<Text, std::optional<QString>> selectedFile{
      .name = "selectedFile", .field = &PrintOptionsModel::selectedFile_, .absent = {}, .created = {}};
  static inline const Key<Index<PrintMode, kPrintModeCount>> printMode{.name = "printMode",
                                                                       .field = &PrintOptionsModel::printMode_,
                                                                       .absent = PrintMode::CMYK,
                                                                       .created = PrintMode::CMYK};
  // Created and absent differ: a new model has 4 passes, but reading an empty store brings it to
  // 1. printBidir likewise goes from true to false.
  static inline const Key<PassCount> printPasses{
      .name = "printPasses", .field = &PrintOptionsModel::printPasses_, .absent = 1, .created = 4};
  static inline const Key<Flag> printBidir{
      .name = "printBidir", .field = &PrintOptionsModel::printBidir_, .absent = false, .created = true};
  static inline const Key<Flag> driveToLaser{
      .name = "driveToLaser", .field = &PrintOptionsModel::driveToLaser_, .absent = false, .created = false};

  // The order in which readPrintOptions reads them.
  static inline const auto readOrder =
      std::tie(startAt, selectedFile, printMode, printPasses, printBidir, driveToLaser, sortBy);
};

PrintOptionsModel::PrintOptionsModel(std::shared_ptr<platform::PreferenceStore> preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)) {
  std::apply([this](const auto&... key) { ((this->*key.field = key.created), ...); }, Keys::readOrder);
}

// Shared by the setters of stored options. type_identity_t keeps the value out of deduction, so T
// comes from the key alone and the argument converts to it. An equal value returns false with no
// write and no signal, so a control that sets back the value it was just shown causes no loop.
template <typename Form, typename T>
bool PrintOptionsModel::assign(const Key<Form, T>& key, const std::type_identity_t<T>& value) {
  T& field = this->*key.field;
  if (field == value) return false;
  field = value;
  key.write(preferences_.get(), field);
  emit changed();
  return true;
}

void PrintOptionsModel::setSortBy(int order) { assign(Keys::sortBy, order); }

// The index counts from 0 and is checked before anything changes: an out-of-range swath is logged
// and dropped, and the earlier start stays.
void PrintOptionsModel::setStartAt(qint64 swath) {
  if (swath < 0 || swath > kMaxStartSwath) {
    logger_.warning(QStringLiteral("Start swath out of range: ") + QString::number(swath));
    return;
  }
  if (swath != 0) driveToLaser_ = false;
  assign(Keys::startAt, swath);
}

void PrintOptionsModel::setSelectedFile(const std::optional<QString>& fileId) { assign(Keys::selectedFile, fileId); }

// Leaves the pass count alone: going from CMYK_W with 32 passes to CMYK keeps 32, as the limit per
// mode lives in correctedPrintPasses.
void PrintOptionsModel::setPrintMode(PrintMode mode) { assign(Keys::printMode, mode); }

void PrintOptionsModel::setPrintPasses(int passes) {
  if (!isPrintPassCount(passes)) {
    logger_.warning(QStringLiteral("Not a pass count: ") + QString::number(passes));
    return;
  }
  assign(Keys::printPasses, passes);
}

void PrintOptionsModel::setPrintBidir(bool bidir) { assign(Keys::printBidir, bidir); }

void PrintOptionsModel::setDriveToLaser(bool drive) { assign(Keys::driveToLaser, drive); }

void PrintOptionsModel::setStartUpwards(bool upwards) {
  if (startUpwards_ == upwards) return;
  startUpwards_ = upwards;
  emit changed();
}

void PrintOptionsModel::setCustomChannelMode(InkChannel channel, ChannelMode mode) {
  // Uses find because operator[] would insert an entry for an absent channel and so hide that it
  // had none.
  const auto it = customChannelModes_.find(channel);
  if (it != customChannelModes_.end() && it->second == mode) return;
  customChannelModes_[channel] = mode;
  emit changed();
}

k5::printjob::CreatePrintjob::ChannelMap PrintOptionsModel::channelMap() const {
  return channelMapForPrintMode(printMode_, customChannelModes_);
}

// Fills the fields directly rather than through the setters, so loading writes nothing back and
// listeners get a single changed once every option is in place. Without a store the fields keep
// their values, and the signal is still sent.
void readPrintOptions(PrintOptionsModel& model) {
  if (model.preferences_) {
    const platform::PreferenceStore& store = *model.preferences_;
    const auto readOne = [&](const auto& key) {
      model.*key.field = key.read(store, [&](const QVariant& stored) {
        model.logger_.warning(QStringLiteral("Ignoring the stored ") + key.key() + QStringLiteral(": ") +
                              stored.toString());
      });
    };
    std::apply([&](const auto&... key) { (readOne(key), ...); }, PrintOptionsModel::Keys::readOrder);
  }
  emit model.changed();
}

std::unique_ptr<PrintOptionsModel> loadPrintOptions(std::shared_ptr<platform::PreferenceStore> preferences) {
  // Checked here because the constructor and readPrintOptions both accept a null store and would
  // go on with the created values.
  if (!preferences) throw std::runtime_error("The preference store is not available");
  auto model = std::make_unique<PrintOptionsModel>(std::move(preferences));
  // The signal this emits comes before the caller holds the model, so the caller must take the
  // loaded values from the getters instead of waiting for changed.
  readPrintOptions(*model);
  return model;
}

}  // namespace kv
