#include "printer/printer_model.h"

#include <QStringList>

#include <array>

namespace kv {

namespace {

std::optional<std::array<qint64, 3>> parseFirmware(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  std::array<qint64, 3> numbers{};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[static_cast<size_t>(i)] = parts[i].toLongLong(&ok);
    if (!ok) return std::nullopt;
  }
  return numbers;
}

}  // namespace

bool PrinterModel::firmwareSatisfies(const QString& required, const QString& reported, const QString& newest) {
  const auto need = parseFirmware(required);
  const auto have = parseFirmware(reported);
  const auto top = parseFirmware(newest);
  if (!need || !have || !top) return false;
  return *need <= *have && *have <= *top;
}

std::optional<int> PrinterModel::compareFirmware(const QString& a, const QString& b) {
  const auto left = parseFirmware(a);
  const auto right = parseFirmware(b);
  if (!left || !right) return std::nullopt;
  if (*left < *right) return -1;
  return *left == *right ? 0 : 1;
}

std::unique_ptr<PrinterModel> createPrinterModel(bool usePrinterMock) {
  // Both the simulated printer and the network model replace this stand-in.
  Q_UNUSED(usePrinterMock);
  return std::make_unique<DisconnectedPrinterModel>();
}

}  // namespace kv
