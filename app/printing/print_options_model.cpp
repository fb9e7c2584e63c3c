#include "printing/print_options_model.h"

#include "foundation/platform/platform.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <stdexcept>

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

bool isPrintPassCount(qint64 passes) {
  return std::find(kPrintPassCounts.begin(), kPrintPassCounts.end(), passes) != kPrintPassCounts.end();
}

PrintOptionsModel::PrintOptionsModel(std::shared_ptr<platform::PreferenceStore> preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)) {}

void PrintOptionsModel::write(const QString& key, const QVariant& value) {
  if (preferences_) preferences_->setValue(key, value);
}

void PrintOptionsModel::setSortBy(int order) {
  if (sortBy_ == order) return;
  sortBy_ = order;
  write(QStringLiteral("sortBy"), order);
  emit changed();
}

void PrintOptionsModel::setStartAt(qint64 swath) {
  if (swath < 0 || swath > kMaxStartSwath) {
    logger_.warning(QStringLiteral("Start swath out of range: ") + QString::number(swath));
    return;
  }
  if (swath != 0) driveToLaser_ = false;
  if (startAt_ == swath) return;
  startAt_ = swath;
  write(QStringLiteral("startAt"), swath);
  emit changed();
}

void PrintOptionsModel::setSelectedFile(const std::optional<QString>& fileId) {
  if (selectedFile_ == fileId) return;
  selectedFile_ = fileId;
  if (preferences_) {
    if (fileId) {
      preferences_->setValue(QStringLiteral("selectedFile"), *fileId);
    } else {
      preferences_->remove(QStringLiteral("selectedFile"));
    }
  }
  emit changed();
}

void PrintOptionsModel::setPrintMode(PrintMode mode) {
  if (printMode_ == mode) return;
  printMode_ = mode;
  write(QStringLiteral("printMode"), static_cast<int>(mode));
  emit changed();
}

void PrintOptionsModel::setPrintPasses(int passes) {
  if (!isPrintPassCount(passes)) {
    logger_.warning(QStringLiteral("Not a pass count: ") + QString::number(passes));
    return;
  }
  if (printPasses_ == passes) return;
  printPasses_ = passes;
  write(QStringLiteral("printPasses"), passes);
  emit changed();
}

void PrintOptionsModel::setPrintBidir(bool bidir) {
  if (printBidir_ == bidir) return;
  printBidir_ = bidir;
  write(QStringLiteral("printBidir"), bidir);
  emit changed();
}

void PrintOptionsModel::setDriveToLaser(bool drive) {
  if (driveToLaser_ == drive) return;
  driveToLaser_ = drive;
  write(QStringLiteral("driveToLaser"), drive);
  emit changed();
}

void PrintOptionsModel::setStartUpwards(bool upwards) {
  if (startUpwards_ == upwards) return;
  startUpwards_ = upwards;
  emit changed();
}

void PrintOptionsModel::setCustomChannelMode(InkChannel channel, ChannelMode mode) {
  const auto it = customChannelModes_.find(channel);
  if (it != customChannelModes_.end() && it->second == mode) return;
  customChannelModes_[channel] = mode;
  emit changed();
}

k5::printjob::CreatePrintjob::ChannelMap PrintOptionsModel::channelMap() const {
  return channelMapForPrintMode(printMode_, customChannelModes_);
}

namespace {

bool isIntegerKind(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// The stored integer within [low, high], or none (absent: silently; otherwise with a WARNING).
std::optional<qint64> storedInteger(const platform::PreferenceStore& preferences, const QString& key, qint64 low,
                                    qint64 high, const Logger& logger) {
  const auto value = preferences.value(key);
  if (!value) return std::nullopt;
  if (isIntegerKind(*value)) {
    bool ok = false;
    const qint64 number = value->typeId() == QMetaType::ULongLong
                              ? (value->toULongLong() > quint64(high) ? high + 1 : qint64(value->toULongLong()))
                              : value->toLongLong(&ok);
    if (number >= low && number <= high) return number;
  }
  logger.warning(QStringLiteral("Ignoring the stored ") + key + QStringLiteral(": ") + value->toString());
  return std::nullopt;
}

std::optional<bool> storedBool(const platform::PreferenceStore& preferences, const QString& key, const Logger& logger) {
  const auto value = preferences.value(key);
  if (!value) return std::nullopt;
  if (value->typeId() == QMetaType::Bool) return value->toBool();
  logger.warning(QStringLiteral("Ignoring the stored ") + key + QStringLiteral(": ") + value->toString());
  return std::nullopt;
}

}  // namespace

void readPrintOptions(PrintOptionsModel& model) {
  if (model.preferences_) {
    const platform::PreferenceStore& prefs = *model.preferences_;
    const Logger& logger = model.logger_;
    model.startAt_ = storedInteger(prefs, QStringLiteral("startAt"), 0, kMaxStartSwath, logger).value_or(0);
    model.selectedFile_.reset();
    if (const auto file = prefs.value(QStringLiteral("selectedFile")); file) {
      if (file->typeId() == QMetaType::QString) {
        model.selectedFile_ = file->toString();
      } else {
        logger.warning(QStringLiteral("Ignoring the stored selectedFile: ") + file->toString());
      }
    }
    model.printMode_ = static_cast<PrintMode>(
        storedInteger(prefs, QStringLiteral("printMode"), 0, kPrintModeCount - 1, logger).value_or(0));
    const auto passes = storedInteger(prefs, QStringLiteral("printPasses"), 1, 32, logger);
    if (passes && !isPrintPassCount(*passes)) {
      logger.warning(QStringLiteral("Ignoring the stored printPasses: ") + QString::number(*passes));
    }
    model.printPasses_ = passes && isPrintPassCount(*passes) ? static_cast<int>(*passes) : 1;
    model.printBidir_ = storedBool(prefs, QStringLiteral("printBidir"), logger).value_or(false);
    model.driveToLaser_ = storedBool(prefs, QStringLiteral("driveToLaser"), logger).value_or(false);
    model.sortBy_ = static_cast<int>(storedInteger(prefs, QStringLiteral("sortBy"), 0, 5, logger).value_or(0));
  }
  emit model.changed();
}

std::unique_ptr<PrintOptionsModel> loadPrintOptions(std::shared_ptr<platform::PreferenceStore> preferences) {
  if (!preferences) throw std::runtime_error("The preference store is not available");
  auto model = std::make_unique<PrintOptionsModel>(std::move(preferences));
  readPrintOptions(*model);
  return model;
}

}  // namespace kv
