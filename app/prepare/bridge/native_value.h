#pragma once
// A posted reply, deep-copied out of the engine's value tree in the post function, and the
// decoders that turn it into the bridge's records.
#include "prepare/bridge/native_records.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

struct KvValue;

namespace kv {

struct NativeValue {
  enum class Kind { Null, Int32, Int64, Text, Array, Bytes, U32List, U64List };
  Kind kind = Kind::Null;
  qint64 number = 0;  // Int32 and Int64
  QString text;
  std::vector<NativeValue> items;
  QByteArray bytes;
  std::vector<quint32> u32;
  std::vector<quint64> u64;

  static NativeValue copyOf(const KvValue& value);

  // Builders, for tests and for replies made on this side.
  static NativeValue null() { return {}; }
  static NativeValue integer(qint64 v);
  static NativeValue string(const QString& v);
  static NativeValue list(std::vector<NativeValue> items);
  static NativeValue byteList(const QByteArray& v);
  static NativeValue u32List(std::vector<quint32> v);
  static NativeValue u64List(std::vector<quint64> v);

  bool isNull() const { return kind == Kind::Null; }
};

QString nativeKindName(NativeValue::Kind kind);

// A posted list that does not have the expected shape; the text says how.
class NativeDecodeError : public std::runtime_error {
 public:
  explicit NativeDecodeError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

// The value decoders; each throws NativeDecodeError.
Thumbnail decodeThumbnail(const NativeValue& v);
KorVaneFile decodeKorVaneFile(const NativeValue& v);
ProgressMessage decodeProgressMessage(const NativeValue& v);
Finished decodeFinished(const NativeValue& v);
std::pair<qint64, qint64> decodePair(const NativeValue& v);
// The handle's two numbers: address and the size of the engine object in bytes.
std::pair<quint64, qint64> decodeHandle(const NativeValue& v);
QString decodeText(const NativeValue& v);

}  // namespace kv
