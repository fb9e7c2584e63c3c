#pragma once
// The edit model of the printer settings pages: values handed over by the pages, pending until saved.
#include <QObject>

#include <optional>

namespace kv {

class PrinterSettingsEditor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Pending dwell time maximum in milliseconds and start distance in centimetres.
  std::optional<qint64> dwellTimeMax() const { return dwellTimeMax_; }
  std::optional<qint64> dwellTimeStart() const { return dwellTimeStart_; }
  // Each stores and notifies only when it differs from the pending value.
  void setDwellTimeMax(qint64 milliseconds);
  void setDwellTimeStart(qint64 centimetres);

  bool hasUnsavedChanges() const { return dwellTimeMax_.has_value() || dwellTimeStart_.has_value(); }

 signals:
  void changed();

 private:
  std::optional<qint64> dwellTimeMax_;
  std::optional<qint64> dwellTimeStart_;
};

}  // namespace kv
