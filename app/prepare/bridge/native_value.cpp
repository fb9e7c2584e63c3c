/*
 * Copies the engine's posted value tree into NativeValue objects that own their data, then turns
 * those into the bridge's records. The copy is made inside the post call, and the decoders read
 * nothing but the copy, so they can run later on another thread. Each decoder checks the kind or
 * length of a value before it uses the contents, and a mismatch throws NativeDecodeError instead
 * of giving a half-filled record.
 */
#include "prepare/bridge/native_value.h"

#include "kv_bridge.h"

namespace kv {
namespace {

// Does not return, so callers read the matching field straight after their check. A text where a
// number belongs gives "type failure: expected an integer but got a text".
[[noreturn]] void typeFailure(const char* expected, const NativeValue& got) {
  throw NativeDecodeError(
      QStringLiteral("type failure: expected %1 but got %2").arg(QLatin1String(expected), nativeKindName(got.kind)));
}

// The length must match exactly, because callers index the result without further checks. A
// thumbnail reply of 3 items fails with "unexpected arr length: expect 4 but see 3". The reference
// points into `v`, which must outlive it.
const std::vector<NativeValue>& listOf(const NativeValue& v, std::size_t length, const char* failure) {
  if (v.kind != NativeValue::Kind::Array) typeFailure("a list", v);
  if (v.items.size() != length) throw NativeDecodeError(QLatin1String(failure) + QString::number(v.items.size()));
  return v.items;
}

// Takes both widths, since copyOf widens a 32-bit value into the same `number` field.
qint64 integer(const NativeValue& v) {
  if (v.kind != NativeValue::Kind::Int32 && v.kind != NativeValue::Kind::Int64) typeFailure("an integer", v);
  return v.number;
}

QByteArray bytes(const NativeValue& v) {
  if (v.kind != NativeValue::Kind::Bytes) typeFailure("bytes", v);
  return v.bytes;
}

// Only Null means absent: an empty byte list gives a present but empty array.
std::optional<QByteArray> optionalBytes(const NativeValue& v) {
  if (v.isNull()) return std::nullopt;
  return bytes(v);
}

std::optional<QString> optionalText(const NativeValue& v) {
  if (v.isNull()) return std::nullopt;
  return decodeText(v);
}

}  // namespace

// Recurses through arrays, so the result holds no pointer into the engine's memory.
NativeValue NativeValue::copyOf(const KvValue& value) {
  NativeValue out;
  switch (value.kind) {
    case KV_VALUE_INT32:
      out.kind = Kind::Int32;
      out.number = value.as.int32;
      break;
    case KV_VALUE_INT64:
      out.kind = Kind::Int64;
      out.number = value.as.int64;
      break;
    case KV_VALUE_TEXT:
      out.kind = Kind::Text;
      // The length is passed on, so the engine's text needs no terminating zero.
      out.text = QString::fromUtf8(value.as.text.data, static_cast<qsizetype>(value.as.text.length));
      break;
    case KV_VALUE_ARRAY:
      out.kind = Kind::Array;
      out.items.reserve(value.as.array.length);
      for (std::size_t i = 0; i < value.as.array.length; ++i) out.items.push_back(copyOf(value.as.array.items[i]));
      break;
    case KV_VALUE_U8_LIST:
      out.kind = Kind::Bytes;
      // With length 0 the data pointer is not looked at, and the field keeps its empty default.
      if (value.as.u8_list.length > 0) {
        out.bytes = QByteArray(reinterpret_cast<const char*>(value.as.u8_list.data),
                               static_cast<qsizetype>(value.as.u8_list.length));
      }
      break;
    case KV_VALUE_U32_LIST:
      out.kind = Kind::U32List;
      if (value.as.u32_list.length > 0) {
        out.u32.assign(value.as.u32_list.data, value.as.u32_list.data + value.as.u32_list.length);
      }
      break;
    case KV_VALUE_U64_LIST:
      out.kind = Kind::U64List;
      if (value.as.u64_list.length > 0) {
        out.u64.assign(value.as.u64_list.data, value.as.u64_list.data + value.as.u64_list.length);
      }
      break;
    // A kind not listed above also becomes Null: optional fields then read as absent, and required
    // ones fail with "but got none".
    default:
      out.kind = Kind::Null;
      break;
  }
  return out;
}

NativeValue NativeValue::integer(qint64 v) {
  NativeValue out;
  out.kind = Kind::Int64;
  out.number = v;
  return out;
}

NativeValue NativeValue::string(const QString& v) {
  NativeValue out;
  out.kind = Kind::Text;
  out.text = v;
  return out;
}

NativeValue NativeValue::list(std::vector<NativeValue> items) {
  NativeValue out;
  out.kind = Kind::Array;
  out.items = std::move(items);
  return out;
}

NativeValue NativeValue::byteList(const QByteArray& v) {
  NativeValue out;
  out.kind = Kind::Bytes;
  out.bytes = v;
  return out;
}

NativeValue NativeValue::u32List(std::vector<quint32> v) {
  NativeValue out;
  out.kind = Kind::U32List;
  out.u32 = std::move(v);
  return out;
}

NativeValue NativeValue::u64List(std::vector<quint64> v) {
  NativeValue out;
  out.kind = Kind::U64List;
  out.u64 = std::move(v);
  return out;
}

QString nativeKindName(NativeValue::Kind kind) {
  switch (kind) {
    case NativeValue::Kind::Null:
      return QStringLiteral("none");
    case NativeValue::Kind::Int32:
      return QStringLiteral("a 32-bit integer");
    case NativeValue::Kind::Int64:
      return QStringLiteral("a 64-bit integer");
    case NativeValue::Kind::Text:
      return QStringLiteral("a text");
    case NativeValue::Kind::Array:
      return QStringLiteral("a list");
    case NativeValue::Kind::Bytes:
      return QStringLiteral("bytes");
    case NativeValue::Kind::U32List:
      return QStringLiteral("an unsigned 32-bit list");
    case NativeValue::Kind::U64List:
      return QStringLiteral("an unsigned 64-bit list");
  }
  // Reached only by a number outside the enum, as each enumerator returns above.
  return QStringLiteral("unknown");
}

QString decodeText(const NativeValue& v) {
  if (v.kind != NativeValue::Kind::Text) typeFailure("a text", v);
  return v.text;
}

std::pair<qint64, qint64> decodePair(const NativeValue& v) {
  const auto& items = listOf(v, 2, "Expected 2 elements, got ");
  return {integer(items[0]), integer(items[1])};
}

Thumbnail decodeThumbnail(const NativeValue& v) {
  const auto& items = listOf(v, 4, "unexpected arr length: expect 4 but see ");
  Thumbnail t;
  t.thumbnailPng = bytes(items[0]);
  t.thumbnailWhitePng = optionalBytes(items[1]);
  t.printSizeMm = decodePair(items[2]);
  t.imageDpi = decodePair(items[3]);
  return t;
}

// Fields are taken by position, so the order and the count of 13 must stay in step with what the
// engine posts.
KorVaneFile decodeKorVaneFile(const NativeValue& v) {
  const auto& items = listOf(v, 13, "unexpected arr length: expect 13 but see ");
  KorVaneFile f;
  (void)decodeText(items[0]);  // the path: checked, not kept
  f.filename = decodeText(items[1]);
  f.width = integer(items[2]);
  f.height = integer(items[3]);
  f.timestamp = integer(items[4]);
  f.xDpi = integer(items[5]);
  f.yDpi = integer(items[6]);
  f.iccOutputProfile = optionalText(items[7]);
  // Checked for its kind alone; the numbers are dropped.
  if (items[8].kind != NativeValue::Kind::U32List) typeFailure("an unsigned 32-bit list", items[8]);
  f.engineVersion = decodeText(items[9]);
  f.previewPng = bytes(items[10]);
  f.previewWhitePng = optionalBytes(items[11]);
  // The number of entries is not checked, so code that indexes the totals by ink must look at the
  // size first.
  if (items[12].kind != NativeValue::Kind::U64List) typeFailure("an unsigned 64-bit list", items[12]);
  f.inkDropletsTotal = items[12].u64;
  return f;
}

Finished decodeFinished(const NativeValue& v) {
  const auto& items = listOf(v, 1, "unexpected arr length: expect 1 but see ");
  return Finished{decodeText(items[0])};
}

// Each of the three places may be null on its own: 40, null, null gives a progress of 40 and
// nothing else. Nothing here demands that exactly one is set.
ProgressMessage decodeProgressMessage(const NativeValue& v) {
  const auto& items = listOf(v, 3, "unexpected arr length: expect 3 but see ");
  ProgressMessage m;
  if (!items[0].isNull()) m.progress = integer(items[0]);
  m.message = optionalText(items[1]);
  if (!items[2].isNull()) m.finished = decodeFinished(items[2]);
  return m;
}

// The address arrives as a signed number, and the cast keeps its bits: a posted -1 becomes
// 18446744073709551615. A list of the wrong length is reported here as a type failure, without its
// count.
std::pair<quint64, qint64> decodeHandle(const NativeValue& v) {
  if (v.kind != NativeValue::Kind::Array) typeFailure("a list", v);
  if (v.items.size() != 2) typeFailure("a list of 2 elements", v);
  return {static_cast<quint64>(integer(v.items[0])), integer(v.items[1])};
}

}  // namespace kv
