#pragma once
// Reading the head of one request sent to the loopback listener: bytes are taken in
// as they arrive, up to a bound, until the blank line that ends the head. Only the
// request line is read; anything may arrive, from any local program.

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

namespace loopback {

struct Request {
  // Decoded, with control characters escaped: it goes into log lines as it is.
  QString path;
  QUrlQuery query;
};

class RequestReader {
 public:
  static constexpr int kMaxRequestBytes = 16 * 1024;

  // Takes bytes that arrived (only as many as the bound leaves room for); true once
  // the head is whole or the bound is reached.
  bool feed(const QByteArray& bytes);
  bool complete() const { return complete_; }
  // How many more bytes the bound allows.
  qsizetype room() const { return kMaxRequestBytes - buffer_.size(); }
  // The target of what arrived so far: "/" and no query when the request line is
  // unreadable.
  Request request() const { return parse(buffer_); }

  static Request parse(const QByteArray& head);

 private:
  QByteArray buffer_;
  bool complete_ = false;
};

}  // namespace loopback
