#pragma once
// The print options store: what the next print job is made of, kept in the preferences except
// for the start direction and the custom channel modes, which live only in memory.
#include "foundation/log.h"
#include "printer/proto/k5.pb.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace kv {

class AppLocalizations;

namespace platform {
class PreferenceStore;
}
namespace preferences {
template <typename Form, typename Holder, typename T>
struct Key;
}

// Stored by index: keep the order.
enum class PrintMode { CMYK, W, CMYKW, CMYK_W, W_CMYK, CMYK_W_CMYK, Custom };
inline constexpr int kPrintModeCount = 7;
inline constexpr std::array<PrintMode, kPrintModeCount> kAllPrintModes{
    PrintMode::CMYK,   PrintMode::W,           PrintMode::CMYKW, PrintMode::CMYK_W,
    PrintMode::W_CMYK, PrintMode::CMYK_W_CMYK, PrintMode::Custom};

// "PrintMode.<name>".
QString printModeText(PrintMode mode);
// The localized name of the mode; Custom is always the plain "Custom".
QString printModeLabel(PrintMode mode, const AppLocalizations& texts);

using ChannelModes = std::map<k5::globals::InkChannel, k5::printjob::ChannelMode>;
// All five channels NORMAL.
ChannelModes defaultCustomChannelModes();
// The head mode per channel that a print job of the mode carries; Custom takes `custom`, NORMAL
// for a missing colour channel and NO for a missing fifth.
k5::printjob::CreatePrintjob::ChannelMap channelMapForPrintMode(PrintMode mode, const ChannelModes& custom = {});

// The pass counts a print may use.
inline constexpr std::array<int, 6> kPrintPassCounts{1, 2, 4, 8, 16, 32};
bool isPrintPassCount(qint64 passes);
// A swath index the print job message can carry (unsigned 32-bit).
inline constexpr qint64 kMaxStartSwath = 0xFFFFFFFFLL;

class PrintOptionsModel : public QObject {
  Q_OBJECT
 public:
  explicit PrintOptionsModel(std::shared_ptr<platform::PreferenceStore> preferences, QObject* parent = nullptr);

  int sortBy() const { return sortBy_; }
  qint64 startAt() const { return startAt_; }
  // The selected print file's id, none when no file is selected.
  const std::optional<QString>& selectedFile() const { return selectedFile_; }
  bool hasSelectedFile() const { return selectedFile_.has_value(); }
  PrintMode printMode() const { return printMode_; }
  const ChannelModes& customChannelModes() const { return customChannelModes_; }
  int printPasses() const { return printPasses_; }
  bool printBidir() const { return printBidir_; }
  bool startUpwards() const { return startUpwards_; }
  bool driveToLaser() const { return driveToLaser_; }

  // Each compares first and does nothing for the current value; otherwise it stores, starts the
  // preference write (not awaited) and notifies.
  void setSortBy(int order);
  // Any start other than 0 also turns drive to laser off in memory (the stored choice stays).
  // Values outside 0..kMaxStartSwath are refused.
  void setStartAt(qint64 swath);
  // None removes the "selectedFile" key.
  void setSelectedFile(const std::optional<QString>& fileId);
  void setPrintMode(PrintMode mode);
  // Only counts of kPrintPassCounts are taken.
  void setPrintPasses(int passes);
  void setPrintBidir(bool bidir);
  void setDriveToLaser(bool drive);
  // Memory only.
  void setStartUpwards(bool upwards);
  void setCustomChannelMode(k5::globals::InkChannel channel, k5::printjob::ChannelMode mode);

  // channelMapForPrintMode of the current mode and custom channel modes.
  k5::printjob::CreatePrintjob::ChannelMap channelMap() const;

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  friend void readPrintOptions(PrintOptionsModel& model);
  template <typename Form, typename T = typename Form::Value>
  using Key = preferences::Key<Form, PrintOptionsModel, T>;
  struct Keys;
  // Compares, stores, writes the key and notifies; false when the value was already held.
  template <typename Form, typename T>
  bool assign(const Key<Form, T>& key, const std::type_identity_t<T>& value);

  std::shared_ptr<platform::PreferenceStore> preferences_;
  Logger logger_{QStringLiteral("PrintOptionsModel")};
  // The stored options take their creation values from their keys (print_options_model.cpp).
  int sortBy_{};
  qint64 startAt_{};
  std::optional<QString> selectedFile_;
  PrintMode printMode_{};
  ChannelModes customChannelModes_ = defaultCustomChannelModes();
  int printPasses_{};
  bool printBidir_{};
  // Memory only: back at true after every start.
  bool startUpwards_ = true;
  bool driveToLaser_{};
};

// Reads the stored keys into the model in the order of its key table (print_options_model.cpp),
// each absent one taking its default, then notifies once. A stored value the application never
// writes (another kind, an index or count outside its range) takes the default too, with a
// WARNING.
void readPrintOptions(PrintOptionsModel& model);

// Creates the model with its creation values and reads it. Throws std::runtime_error without a
// preference store.
std::unique_ptr<PrintOptionsModel> loadPrintOptions(std::shared_ptr<platform::PreferenceStore> preferences);

}  // namespace kv
