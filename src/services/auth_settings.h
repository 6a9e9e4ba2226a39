#pragma once
// Where sign-in happens: the OpenID Connect server's base address, the client id
// and the loopback redirect registered for it. Shared by the token endpoint
// client, the sign-in page and the sign-out page.

#include <QString>
#include <QUrl>

namespace services {

struct AuthSettings {
  QString baseUrl;  // no trailing slash; "/connect/..." goes after it
  QString clientId = QStringLiteral("velmora-agent-app");
  QString redirectUri = QStringLiteral("http://127.0.0.1:4000/");
  // Plain http to the provider only while this is on (local test servers).
  bool allowInsecureTransports = false;

  QString authorizeEndpoint() const { return baseUrl + QStringLiteral("/connect/authorize"); }
  QString tokenEndpoint() const { return baseUrl + QStringLiteral("/connect/token"); }
  QString endSessionEndpoint() const { return baseUrl + QStringLiteral("/connect/endsession"); }
  // https always; http only with insecure transports allowed.
  bool transportAllowed() const {
    const QString scheme = QUrl(baseUrl).scheme();
    return scheme == QLatin1String("https") || (allowInsecureTransports && scheme == QLatin1String("http"));
  }

  // $KQ_OIDC_BASE_URL, $KQ_OIDC_CLIENT_ID, $KQ_OIDC_REDIRECT_URI, $KQ_ALLOW_INSECURE_TRANSPORTS=1,
  // unless a test or the configuration set others.
  static const AuthSettings& current();
  static void set(const AuthSettings& s);
  static void reset();
};

}  // namespace services
