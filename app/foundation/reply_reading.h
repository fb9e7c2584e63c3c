#pragma once
// Reading HTTP answers without holding them whole. Qt's HTTP thread reads the socket as fast as
// it can and queues every chunk for the reply unless the reply's read buffer is bounded; with a
// bound it stops reading while the buffer is full, so the peer waits for us. Every reply is
// therefore bounded and drained as it becomes readable: into a file chunk by chunk, into a
// capped buffer for small answers, or dropped. A bounded reply that nobody drains never ends.
#include <QByteArray>

class QIODevice;
class QNetworkReply;

namespace kv {

inline constexpr qint64 kReplyReadBufferBytes = 256 * 1024;

// Bounds the reply's read buffer; call it right after the request is made.
void boundReadBuffer(QNetworkReply& reply);

// Moves what the reply holds to `out` in pieces of at most 64 KiB. The bytes moved, or -1 when
// `out` took less than it was given (its error string says why).
qint64 drainInto(QNetworkReply& reply, QIODevice& out);

// Appends what the reply holds to `body` while the body stays within `limit` bytes; false once
// the answer is longer (the body then holds `limit` + 1 bytes; the caller ends the reply).
bool readWithin(QNetworkReply& reply, QByteArray& body, qint64 limit);

// Reads and forgets what the reply holds (an answer whose body is of no use), so that it ends.
void discardReadable(QNetworkReply& reply);

// Bounds the reply and drops its body as it arrives: for requests whose answer is only a status.
void discardBody(QNetworkReply& reply);

}  // namespace kv
