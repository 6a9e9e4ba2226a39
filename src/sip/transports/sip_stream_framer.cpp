#include "sip/transports/sip_stream_framer.h"

#include <QByteArrayView>

#include <algorithm>

namespace sip {
namespace {

// The Content-Length value of a header part: 0 when absent, -1 when unreadable.
qsizetype contentLength(QByteArrayView head) {
  qsizetype pos = 0;
  while (pos < head.size()) {
    qsizetype end = head.indexOf("\r\n", pos);
    if (end < 0) end = head.size();
    const QByteArrayView line = head.sliced(pos, end - pos);
    pos = end + 2;
    const auto colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
    if (name != "content-length" && name != "l") continue;
    bool ok = false;
    const qlonglong value = line.sliced(colon + 1).trimmed().toLongLong(&ok);
    return ok && value >= 0 ? static_cast<qsizetype>(value) : -1;
  }
  return 0;
}

}  // namespace

std::optional<QString> SipStreamFramer::next() {
  if (broken_) return std::nullopt;
  qsizetype start = 0;
  while (start + 1 < buffer_.size() && buffer_[start] == '\r' && buffer_[start + 1] == '\n') start += 2;
  if (start > 0) buffer_.remove(0, start);

  const auto headEnd = buffer_.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer_.size() > std::min(kMaxHeaderBytes, maxMessageBytes_)) {
      broken_ = true;
      tooLarge_ = buffer_.size() > maxMessageBytes_;
    }
    return std::nullopt;
  }
  const auto length = contentLength(QByteArrayView(buffer_).first(headEnd + 2));
  if (headEnd > kMaxHeaderBytes || length < 0 || length > kMaxBodyBytes) {
    broken_ = true;
    return std::nullopt;
  }
  const qsizetype total = headEnd + 4 + length;
  if (total > maxMessageBytes_) {
    broken_ = true;
    tooLarge_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < total) return std::nullopt;
  QString message = QString::fromUtf8(buffer_.constData(), total);
  buffer_.remove(0, total);
  return message;
}

}  // namespace sip
