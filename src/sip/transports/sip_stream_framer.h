#pragma once
// Cuts a byte stream (TCP) into SIP messages: the header part ends at the first
// empty line, and Content-Length (or its compact form "l") says how many body
// bytes follow. CRLFs between messages (keep-alives) are skipped.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sip {

class SipStreamFramer {
 public:
  // Largest header part accepted before the stream counts as broken.
  static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
  static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

  explicit SipStreamFramer(qsizetype maxMessageBytes = kMaxBodyBytes + kMaxHeaderBytes)
      : maxMessageBytes_(maxMessageBytes) {}

  void append(const QByteArray& bytes) { buffer_.append(bytes); }

  // The next whole message's bytes, or nothing until more bytes come.
  std::optional<QByteArray> next();

  // The stream cannot be framed any more (no Content-Length value that reads as
  // a number, an oversized header or body); the connection must be dropped.
  bool broken() const { return broken_; }
  // Broken because one message (header part and body) exceeds the bound.
  bool tooLarge() const { return tooLarge_; }
  qsizetype buffered() const { return buffer_.size(); }

 private:
  QByteArray buffer_;
  qsizetype maxMessageBytes_;
  bool broken_ = false;
  bool tooLarge_ = false;
};

}  // namespace sip
