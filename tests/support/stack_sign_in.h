/*
 * Drives the whole sign-in through one blocking helper that sends a request and hands back status,
 * body and resolved redirect target. Redirects are followed by hand, because the last one carries
 * the code in its query and must be read, not fetched. One network manager lives through the
 * sign-in, so the provider's cookies persist from hop to hop. Waiting runs a local event loop, so
 * an application object must exist and other events may be handled meanwhile.
 */
#pragma once
// Signing in to the local stack's OpenID provider over plain HTTP, as the sign-in page
// does in its web view: the code flow with PKCE through the provider's own form, then
// the token endpoint. Used by the stack's test and the start-up benchmark.

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace kqtest {

struct Reply {
  // Stays 0 when no HTTP response arrived, as after a refused connection.
  int status = 0;
  QByteArray body;
  QUrl location;
};

inline Reply send(QNetworkAccessManager& nam, const QUrl& url, const QByteArray& method, const QByteArray& body = {},
           const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [k, v] : headers) request.setRawHeader(k, v);
  if (method == "POST" && !request.hasRawHeader("content-type"))
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  // Any method other than POST goes out as a GET, and its body is dropped.
  QNetworkReply* reply = method == "POST" ? nam.post(request, body) : nam.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Bounds the wait at 15 seconds. The loop is the timer's context, so a late timeout cannot reach
  // it once it is destroyed.
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  Reply r;
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll();
  const QByteArray location = reply->rawHeader("location");
  if (!location.isEmpty()) r.location = url.resolved(QUrl(QString::fromUtf8(location)));
  reply->deleteLater();
  return r;
}

// Decodes the middle part without verifying the signature. Anything but three dot-separated parts,
// or a payload that is not a JSON object, gives an empty object.
inline QJsonObject jwtPayload(const QString& jwt) {
  const QStringList parts = jwt.split(QLatin1Char('.'));
  if (parts.size() != 3) return {};
  return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

// The code flow with PKCE as the sign-in page runs it, through the provider's own form.
// Answers the token endpoint's JSON, or an object with "refused" when the form said no.
inline QJsonObject signIn(const QString& base, const QString& login, const QString& password) {
  QNetworkAccessManager nam;
  // 64 letters plus 1 to 10 digits make 65 to 74 characters, within the 43 to 128 that PKCE
  // allows.
  const QByteArray verifier = QByteArray(64, 'v') + QByteArray::number(QRandomGenerator::global()->generate());
  const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  QUrl url(base + QStringLiteral("/connect/authorize"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  q.addQueryItem(QStringLiteral("scope"), QStringLiteral("roles profile permissions openid offline_access read write"));
  q.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmora-agent-app"));
  q.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4000/"));
  q.addQueryItem(QStringLiteral("state"), QStringLiteral("s1"));
  q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  q.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
  url.setQuery(q);
  // The limit ends a redirect cycle; a round makes one GET and, on a password page, one POST as
  // well.
  for (int hop = 0; hop < 12; ++hop) {
    Reply r = send(nam, url, "GET");
    if (r.status == 200 && r.body.contains("name=\"password\"")) {
      static const QRegularExpression action(QStringLiteral("action=\"([^\"]+)\""));
      const auto m = action.match(QString::fromUtf8(r.body));
      if (!m.hasMatch()) return {};
      QUrlQuery form;
      form.addQueryItem(QStringLiteral("login"), login);
      form.addQueryItem(QStringLiteral("password"), password);
      // The form's answer replaces the page's, so the redirect checks below serve both cases.
      r = send(nam, url.resolved(QUrl(m.captured(1))), "POST", form.toString(QUrl::FullyEncoded).toUtf8());
      if (r.status == 200 && r.body.contains("Wrong user name or password")) return {{"refused", true}};
    }
    if (r.location.isEmpty()) return {};
    // Caught before it is requested, so nothing has to listen on port 4000.
    if (r.location.host() == QLatin1String("127.0.0.1") && r.location.port() == 4000) {
      const QUrlQuery back(r.location);
      if (back.queryItemValue(QStringLiteral("state")) != QLatin1String("s1")) return {};
      QUrlQuery form;
      form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
      form.addQueryItem(QStringLiteral("code"), back.queryItemValue(QStringLiteral("code")));
      // Must equal the redirect_uri sent to the authorize endpoint, or the provider rejects the
      // exchange.
      form.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4000/"));
      form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmora-agent-app"));
      // The provider hashes this and compares it with the earlier challenge, so it must be the
      // same verifier.
      form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
      const Reply token = send(nam, QUrl(base + QStringLiteral("/connect/token")), "POST",
                               form.toString(QUrl::FullyEncoded).toUtf8());
      return token.status == 200 ? QJsonDocument::fromJson(token.body).object() : QJsonObject{};
    }
    url = r.location;
  }
  return {};
}

}  // namespace kqtest
