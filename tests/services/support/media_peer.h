#pragma once
// The media REST peer of the tests: an HTTPS server on 127.0.0.1 (a certificate from a
// test CA) that checks the bearer token, reads the multipart part as a server would and
// answers each path's own answer (or the status and body a test sets).

#include "core/json.h"
#include "test_ca.h"
#include "../../peers/media/multipart.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QUrl>

namespace services::testing {

struct Part {
  QByteArray name, fileName, contentType, content;
  int count = 0;  // parts in the body
};

// The first part of a multipart/form-data body, as a server reads it, and how many parts
// the body holds.
inline Part readMultipart(const QByteArray& contentType, const QByteArray& body) {
  const QList<kqpeer::MultipartPart> parts = kqpeer::readMultipart(contentType, body);
  Part out;
  if (!parts.isEmpty()) {
    out.name = parts.first().name;
    out.fileName = parts.first().fileName;
    out.contentType = parts.first().contentType;
    out.content = parts.first().content;
  }
  out.count = int(parts.size());
  return out;
}

class MediaPeer {
 public:
  bool start(QString* error) {
    if (!dir_.isValid() || !ca_.create(dir_.path(), error)) return false;
    const auto certs = QSslCertificate::fromPath(ca_.serverCertificatePath());
    QFile keyFile(ca_.serverKeyPath());
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return false;
    QSslKey key(keyFile.readAll(), QSsl::Ec);
    if (key.isNull()) {
      keyFile.seek(0);
      key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    }
    server_.sslSetup(certs.first(), key);
    for (const char* path : {"/media/voicemailDrop/shared/wav", "/media/convert/voicemailDrop",
                             "/media/voicemail/greetings/wav", "/media/convert"}) {
      server_.route(QString::fromLatin1(path), QHttpServerRequest::Method::Post,
                    [this, path](const QHttpServerRequest& r) { return answer(QByteArray(path), r); });
    }
    port_ = server_.listen(QHostAddress::LocalHost);
    return port_ > 0;
  }
  QUrl base() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_)); }
  QSslConfiguration trust() const { return ca_.clientConfiguration(); }

  struct Seen {
    QByteArray path, authorization, contentType, body;
    Part part;
  };
  QList<Seen> seen;
  int status = 200;
  QByteArray body;  // empty: the path's own answer

 private:
  QHttpServerResponse answer(const QByteArray& path, const QHttpServerRequest& r) {
    Seen s{path, r.value("authorization"), r.value("content-type"), r.body(), {}};
    if (s.contentType.startsWith("multipart/form-data")) s.part = readMultipart(s.contentType, s.body);
    seen << s;
    using SC = QHttpServerResponder::StatusCode;
    if (!s.authorization.startsWith("Bearer ") || s.authorization.size() <= 7)
      return QHttpServerResponse(QByteArray("application/json"), QByteArray(R"({"message":"Unauthorized"})"), SC::Unauthorized);
    QByteArray out = body;
    if (out.isEmpty()) {
      const std::string name = s.part.fileName.toStdString();
      if (path.endsWith("voicemailDrop/shared/wav"))
        out = QByteArray::fromStdString(Json{{"media", {{"url", "https://media.test/u/" + name}, {"s3Key", "uploads/" + name}}}}.dump());
      else if (path == "/media/convert/voicemailDrop")
        out = R"({"presignedUrl":"https://media.test/c/x.mp3?X-Expires=300&X-Signature=abc"})";
      else if (path.endsWith("greetings/wav"))
        out = QByteArray::fromStdString(Json{{"uploadedKey", "greetings/" + name}}.dump());
      else
        out = "{}";
    }
    return QHttpServerResponse(QByteArray("application/json"), out, static_cast<SC>(status));
  }

  QTemporaryDir dir_;
  kqtest::TestCertificateAuthority ca_;
  QHttpServer server_;
  quint16 port_ = 0;
};

}  // namespace services::testing
