/*
 * Builds the request of an OAuth code sign-in with PKCE and checks the redirect that answers it.
 * The caller keeps one verifier and one state per attempt: the challenge and the state go out
 * through authorizeUrl, readRedirect compares the returned state, and the verifier is what later
 * proves the code exchange. Nothing is remembered between calls.
 */
#include "features/auth/domain/oauth_request.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace auth {

QString randomString(int length, QStringView alphabet) {
  QString out;
  out.reserve(length);
  // QRandomGenerator::system() reads the operating system's cryptographic source;
  // bounded() is uniform (no modulo bias).
  for (int i = 0; i < length; ++i) out.append(alphabet[int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))]);
  return out;
}

QString generateCodeVerifier() {
  // 128 is the longest verifier that RFC 7636 allows.
  return randomString(128, u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._~");
}

QString generateCodeChallenge(const QString& verifier) {
  // The 32 hash bytes become 43 characters once the padding is left off.
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString generateState() { return randomString(20, u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

QString authorizeUrl(const services::AuthSettings& settings, const QString& state, const QString& challenge) {
  // The client id and redirect URI are percent-encoded because they may hold reserved characters.
  // The state and challenge are inserted as they are, which works for the URL-safe alphabets of
  // generateState and generateCodeChallenge.
  return settings.authorizeEndpoint() +
         QStringLiteral("?response_type=code&scope=roles+profile+permissions+openid+offline_access+read+write&client_id=") +
         QString::fromLatin1(QUrl::toPercentEncoding(settings.clientId)) + QStringLiteral("&redirect_uri=") +
         QString::fromLatin1(QUrl::toPercentEncoding(settings.redirectUri)) + QStringLiteral("&state=") + state +
         QStringLiteral("&code_challenge_method=S256&code_challenge=") + challenge;
}

QString authorizeUrlForLog(const QString& url) {
  const qsizetype q = url.indexOf(u'?');
  if (q < 0) return url;
  QStringList kept;
  for (const QString& item : url.mid(q + 1).split(u'&'))
    if (!item.startsWith(QLatin1String("state=")) && item != QLatin1String("state")) kept << item;
  return url.left(q + 1) + kept.join(u'&');
}

namespace {
QString loopbackHost(const services::AuthSettings& s) { return QUrl(s.redirectUri).host(); }
}  // namespace

quint16 redirectPort(const services::AuthSettings& settings) {
  // port(80) covers a URI without a port; the range test also turns an explicit port 0 into 80.
  const int port = QUrl(settings.redirectUri).port(80);
  return port > 0 && port <= 65535 ? quint16(port) : quint16(80);
}

bool isLoginPage(const QString& url, const services::AuthSettings& settings) {
  return !(url.contains(QStringLiteral("endsession")) || url.contains(QStringLiteral("checksession")) ||
           url.contains(QStringLiteral("http://") + loopbackHost(settings)));
}

bool showBackButton(const QString& url, const services::AuthSettings& settings) {
  if (url.contains(QStringLiteral("Login?"))) return false;
  return !url.contains(loopbackHost(settings));
}

RedirectRead readRedirect(const QUrl& url, const services::AuthSettings& settings, const QString& expectedState) {
  RedirectRead r;
  const QUrl target(settings.redirectUri);
  auto path = [](const QUrl& u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
  r.isRedirect = url.scheme() == target.scheme() && url.host() == target.host() &&
                 url.port(80) == target.port(80) && path(url) == path(target);
  if (!r.isRedirect) return r;
  const QUrlQuery q(url);
  // Reading all values exposes a repeated "code" or "state", which is refused instead of one being
  // picked.
  const QStringList codes = q.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
  const QStringList states = q.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
  // An empty expected state must fail by itself, or a redirect with an empty "state" would match
  // before an attempt has set one.
  if (q.hasQueryItem(QStringLiteral("error")) || codes.size() != 1 || codes[0].isEmpty() || states.size() != 1 ||
      expectedState.isEmpty() || states[0] != expectedState) {
    r.error = kInvalidAuthResponse;
    return r;
  }
  r.code = codes[0];
  return r;
}

}  // namespace auth
