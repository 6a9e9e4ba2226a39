#pragma once
// An HTTP peer on 127.0.0.1 that answers each request with bytes set by the test
// (any status, garbled or huge bodies, redirects) or never answers (a stall), and
// keeps every request it read: the faults no real GraphQL server shows.

#include "core/json.h"
#include "services/client/access_token_source.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace services::testing {

class RawHttpPeer : public QObject {
 public:
  struct Received {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
  };

  RawHttpPeer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/graphql").arg(server_.serverPort())); }

  // The raw answer for the coming requests; an empty one stalls.
  void answerWith(QByteArray raw) { raw_ = std::move(raw); }
  void answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {}) {
    raw_ = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
  }
  void answerJson(const Json& j) { answer(200, QByteArray::fromStdString(j.dump())); }

  const QList<Received>& received() const { return received_; }

 private:
  void onData(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Received r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      r.headers.insert(name, lines[i].mid(colon + 1).trimmed());
      if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length);
    buffers_.remove(s);
    received_.append(r);
    if (!raw_.isEmpty()) {
      s->write(raw_);
      s->flush();
      s->disconnectFromHost();
    }
  }

  QTcpServer server_;
  QByteArray raw_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<Received> received_;
};

// A token source with a token set by the test; counts forced refreshes.
class TestTokenSource : public AccessTokenSource {
 public:
  QString token;
  int refreshes = 0;
  // A copy: QCoro moves from a non-const lvalue named in co_return.
  QCoro::Task<QString> accessToken() override { co_return QString(token); }
  void forceRefreshToken() override { ++refreshes; }
};

// An unsigned token with the given claims (header, claims, empty signature part).
inline QString makeJwt(const Json& claims) {
  const auto part = [](const Json& j) {
    return QByteArray::fromStdString(j.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(part(Json{{"alg", "none"}}) + '.' + part(claims) + ".sig");
}

}  // namespace services::testing
