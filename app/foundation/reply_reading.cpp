/*
 * Empties a reply's bounded buffer into a device, into a capped byte array or into nothing. Each
 * call takes only what has arrived, so it must be repeated as more becomes readable.
 */
#include "foundation/reply_reading.h"

#include <QIODevice>
#include <QNetworkReply>

#include <algorithm>
#include <array>

namespace kv {

namespace {
constexpr qint64 kPiece = 64 * 1024;
}

void boundReadBuffer(QNetworkReply& reply) { reply.setReadBufferSize(kReplyReadBufferBytes); }

qint64 drainInto(QNetworkReply& reply, QIODevice& out) {
  std::array<char, kPiece> piece;
  qint64 moved = 0;
  if (!reply.isOpen()) return 0;  // aborted: nothing more to read
  while (true) {
    const qint64 got = reply.read(piece.data(), piece.size());
    // Zero and -1 both end the pass, so a failed read is not told apart from an empty buffer here.
    if (got <= 0) return moved;
    if (out.write(piece.data(), got) != got) return -1;
    moved += got;
  }
}

bool readWithin(QNetworkReply& reply, QByteArray& body, qint64 limit) {
  // One byte past the limit is enough to know the answer is too long.
  if (!reply.isOpen()) return body.size() <= limit;
  // With a limit of 100 and 90 bytes held, at most 11 are taken; at 101 the result is false and
  // later calls take nothing.
  const qint64 take = std::min(limit + 1 - body.size(), reply.bytesAvailable());
  if (take > 0) body += reply.read(take);
  return body.size() <= limit;
}

void discardReadable(QNetworkReply& reply) {
  if (!reply.isOpen()) return;
  std::array<char, kPiece> piece;
  while (reply.read(piece.data(), piece.size()) > 0) {
  }
}

void discardBody(QNetworkReply& reply) {
  boundReadBuffer(reply);
  // With the reply as context, the connection ends with it, so the captured pointer does not
  // outlive it.
  QObject::connect(&reply, &QNetworkReply::readyRead, &reply, [reply = &reply] { discardReadable(*reply); });
}

}  // namespace kv
