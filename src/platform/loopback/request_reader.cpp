#include "platform/loopback/request_reader.h"

#include <QUrl>

#include <algorithm>

#include "loggers/log_output.h"

namespace loopback {

bool RequestReader::feed(const QByteArray& bytes) {
  if (complete_) return true;
  // The end of the head may straddle two reads: look from a little before the new bytes.
  const qsizetype from = std::max<qsizetype>(0, buffer_.size() - 3);
  buffer_ += bytes.left(room());
  complete_ = buffer_.indexOf("\r\n\r\n", from) >= 0 || buffer_.size() >= kMaxRequestBytes;
  return complete_;
}

Request RequestReader::parse(const QByteArray& head) {
  const qsizetype end = head.indexOf("\r\n");
  const QList<QByteArray> parts = head.left(end < 0 ? head.size() : end).split(' ');
  Request r;
  r.path = QStringLiteral("/");
  if (parts.size() < 2) return r;
  const QUrl url(QString::fromLatin1(parts[1]), QUrl::StrictMode);
  if (!url.isValid()) return r;
  // A percent-encoded line end ("%0A") decodes to a real one: escaped before it can
  // reach a log line.
  r.path = url.path().isEmpty() ? QStringLiteral("/") : loggers::escapeControls(url.path());
  r.query = QUrlQuery(url);
  return r;
}

}  // namespace loopback
