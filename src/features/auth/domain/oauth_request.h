#pragma once
// The pieces of one sign-in attempt that need no web view: the PKCE verifier and
// challenge (RFC 7636, S256), the state, the authorise URL, and reading the
// redirect back (RFC 8252 loopback redirect).

#include <QString>
#include <QUrl>

#include "services/auth_settings.h"

namespace auth {

// Characters drawn uniformly from `alphabet` with the system's cryptographic source.
QString randomString(int length, QStringView alphabet);
// 128 characters of the unreserved set.
QString generateCodeVerifier();
// SHA-256 of the verifier's ASCII bytes, base64url without "=".
QString generateCodeChallenge(const QString& verifier);
// 20 letters and digits.
QString generateState();

QString authorizeUrl(const services::AuthSettings& settings, const QString& state, const QString& challenge);
// The authorise URL as it may be logged: without its "state", which a redirect
// forged from the log would otherwise carry.
QString authorizeUrlForLog(const QString& url);

// Which pages of the dialogue show the web view and the back button.
// The port the loopback redirect names, where the sign-in and sign-out pages listen for
// it (80 for an http redirect that names none).
quint16 redirectPort(const services::AuthSettings& settings);

bool isLoginPage(const QString& url, const services::AuthSettings& settings);
bool showBackButton(const QString& url, const services::AuthSettings& settings);

struct RedirectRead {
  bool isRedirect = false;  // the URL is the redirect URI (scheme, host, port, path)
  QString code;             // set only when the redirect is valid for this attempt
  QString error;            // "Invalid authentication response" for a bad redirect
};

// Only a URL equal to the redirect URI in scheme, host, port and path is a redirect;
// it is valid with exactly one non-empty "code", exactly one "state" equal to the
// attempt's, and no "error".
RedirectRead readRedirect(const QUrl& url, const services::AuthSettings& settings, const QString& expectedState);

inline const QString kInvalidAuthResponse = QStringLiteral("Invalid authentication response");

}  // namespace auth
