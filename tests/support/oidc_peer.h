#pragma once
// The OpenID Connect provider of tests/peers/oidc (oidc-provider under node), started
// by the test on 127.0.0.1 and a free port, ended by process id with the test.
// Counts the provider's token calls from its log lines, and can walk its login form
// over plain HTTP to obtain an authorisation code (the web-view tests fill the
// same form in the embedded browser instead).

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "child_process.h"

namespace kqtest {

class OidcPeer {
 public:
  explicit OidcPeer(int accessTtlSeconds = 3600) {
    process_.setProgram(QStringLiteral("node"));
    process_.setWorkingDirectory(QStringLiteral(KQ_TEST_PEERS_DIR "/oidc"));
    process_.setArguments({QStringLiteral("server.js"), QStringLiteral("--access-ttl=%1").arg(accessTtlSeconds)});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    endWithTestProcess(process_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { drain(); });
    process_.start();
    QElapsedTimer t;
    t.start();
    while (issuer_.isEmpty() && t.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(200);
      drain();
    }
    if (issuer_.isEmpty())
      error_ = QStringLiteral("the OpenID provider did not start: ") + QString::fromUtf8(process_.readAllStandardError());
  }
  ~OidcPeer() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
  }
  const QString& error() const { return error_; }
  const QString& issuer() const { return issuer_; }
  // The issuer by the name "localhost": the sign-in page treats any address on the
  // loopback host's number as the redirect target, as it would never see a provider
  // there in use, so pages that must show the provider's own forms reach it by name.
  QString issuerByName() const {
    QString s = issuer_;
    return s.replace(QStringLiteral("//127.0.0.1:"), QStringLiteral("//localhost:"));
  }
  // Token calls seen so far, by grant ("authorization_code", "refresh_token").
  int tokenCalls(const QString& grant = {}) {
    QCoreApplication::processEvents();
    drain();
    int n = 0;
    for (const QString& l : lines_)
      if (l.contains(QStringLiteral("\"event\":\"token\"")) &&
          (grant.isEmpty() || l.contains(QStringLiteral("\"grant\":\"%1\"").arg(grant))))
        ++n;
    return n;
  }
  int endSessionCalls() {
    QCoreApplication::processEvents();
    drain();
    int n = 0;
    for (const QString& l : lines_)
      if (l.contains(QStringLiteral("\"event\":\"endsession\""))) ++n;
    return n;
  }
  const QStringList& lines() const { return lines_; }

  // The S256 challenge of a PKCE verifier.
  static QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  }
  // The code the account's sign-in with this verifier ends in, as the sign-in page
  // would read it from the redirect; empty on failure.
  QString codeFor(const QString& account, const QString& verifier) {
    return QUrlQuery(signInByHttp(account, challengeOf(verifier), QStringLiteral("st"))).queryItemValue(QStringLiteral("code"));
  }

  // Walks the login form as a browser would and returns the redirect URL carrying the
  // code, without following it. Empty on failure.
  QUrl signInByHttp(const QString& account, const QString& challenge, const QString& state) {
    QNetworkAccessManager nam;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("scope"), QStringLiteral("roles profile permissions openid offline_access read write"));
    q.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmora-agent-app"));
    q.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4000/"));
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    q.addQueryItem(QStringLiteral("code_challenge"), challenge);
    QUrl url(issuer_ + QStringLiteral("/connect/authorize"));
    url.setQuery(q);
    for (int hop = 0; hop < 10; ++hop) {
      auto [status, location, body] = get(nam, url);
      if (status == 200 && body.contains("name=\"login\"")) {
        // The dev login form posts back to its own interaction address.
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("prompt"), QStringLiteral("login"));
        form.addQueryItem(QStringLiteral("login"), account);
        form.addQueryItem(QStringLiteral("password"), QStringLiteral("secret"));
        std::tie(status, location, body) = post(nam, url.toString() + QStringLiteral("/login"),
                                                form.toString(QUrl::FullyEncoded).toUtf8());
        if (status == 404) std::tie(status, location, body) = post(nam, url, form.toString(QUrl::FullyEncoded).toUtf8());
      } else if (status == 200 && body.contains("name=\"prompt\" value=\"consent\"")) {
        std::tie(status, location, body) = post(nam, url, "prompt=consent");
      }
      if (location.isEmpty()) return {};
      const QUrl next = url.resolved(QUrl(location));
      if (next.host() == QLatin1String("127.0.0.1") && next.port() == 4000) return next;
      url = next;
    }
    return {};
  }

 private:
  void drain() {
    while (process_.canReadLine()) {
      const QString line = QString::fromUtf8(process_.readLine()).trimmed();
      if (line.startsWith(QStringLiteral("issuer "))) issuer_ = line.mid(7);
      lines_ << line;
    }
  }
  static std::tuple<int, QString, QByteArray> finish(QNetworkReply* r) {
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!r->isFinished()) loop.exec();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString location = QString::fromUtf8(r->rawHeader("location"));
    const QByteArray body = r->readAll();
    r->deleteLater();
    return {status, location, body};
  }
  static std::tuple<int, QString, QByteArray> get(QNetworkAccessManager& nam, const QUrl& url) {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return finish(nam.get(req));
  }
  static std::tuple<int, QString, QByteArray> post(QNetworkAccessManager& nam, const QUrl& url, const QByteArray& body) {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return finish(nam.post(req, body));
  }

  QProcess process_;
  QString issuer_;
  QString error_;
  QStringList lines_;
};

}  // namespace kqtest
