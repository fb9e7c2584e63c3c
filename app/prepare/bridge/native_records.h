#pragma once
// The engine bridge's records as the application holds them.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The reply of a load or a thumbnail request.
struct Thumbnail {
  QByteArray thumbnailPng;
  std::optional<QByteArray> thumbnailWhitePng;  // none: the image has no white layer
  std::pair<qint64, qint64> printSizeMm{0, 0};  // width, height
  std::pair<qint64, qint64> imageDpi{0, 0};     // horizontal, vertical
};

// A print file's details (its path and colour multiples are read but not kept).
struct KorVaneFile {
  QString filename;
  qint64 width = 0;  // pixels
  qint64 height = 0;
  qint64 timestamp = 0;  // seconds since 1970
  qint64 xDpi = 0;
  qint64 yDpi = 0;
  std::optional<QString> iccOutputProfile;
  QString engineVersion;
  QByteArray previewPng;
  std::optional<QByteArray> previewWhitePng;
  std::vector<quint64> inkDropletsTotal;  // cyan, magenta, yellow, key, fifth
};

struct Finished {
  QString path;  // the written print file
};

// One item of a processing stream.
struct ProgressMessage {
  std::optional<qint64> progress;  // percent 0..100
  std::optional<QString> message;  // why the run failed
  std::optional<Finished> finished;
};

struct GeneralProcessingParameters {
  quint32 vdpi = 0;  // vertical resolution
  quint32 dpi = 0;   // horizontal resolution
  std::optional<QString> rgbInputProfile;
  std::optional<QString> cmykInputProfile;
  std::optional<QString> outputProfile;
  bool iccTransformation = false;
  quint8 noFilter = 0;  // always sent as 0
  // Width, then height, in millimetres.
  std::pair<std::optional<quint32>, std::optional<quint32>> customSize;
};

// Ink intensities in percent.
struct IntensityProcessingParameters {
  qint32 cyan = 0;
  qint32 magenta = 0;
  qint32 yellow = 0;
  qint32 black = 0;
  qint32 fifth = 0;
};

}  // namespace kv
