/*
 * Cuts one whole message per call off the front of the buffer; once broken, it yields nothing
 * more.
 */
#include "sip/transports/sip_stream_framer.h"

#include "sip/parser.h"

#include <QByteArrayView>

#include <algorithm>

namespace sip {

std::optional<QByteArray> SipStreamFramer::next() {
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
  // The view keeps the CRLF that ends the last header line but not the empty line.
  const auto length = parser::contentLengthOfHead(QByteArrayView(buffer_).first(headEnd + 2));
  if (headEnd > kMaxHeaderBytes || length < 0 || length > kMaxBodyBytes) {
    broken_ = true;
    return std::nullopt;
  }
  // With headEnd 100 and length 20, the four bytes of CRLF CRLF make 124.
  const qsizetype total = headEnd + 4 + length;
  // Judged from the declared length, before the body has to be buffered.
  if (total > maxMessageBytes_) {
    broken_ = true;
    tooLarge_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < total) return std::nullopt;
  QByteArray message = buffer_.first(total);
  buffer_.remove(0, total);
  return message;
}

}  // namespace sip
