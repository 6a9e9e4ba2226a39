/*
 * Obtains tokens from the sign-in server by form post, for a refresh token or for an authorization
 * code. Both methods build their body from the current AuthSettings, send it through postForm()
 * and let readAnswer() sort the result into an answer, a refusal or a failure. Failures are logged
 * and come back as an empty TokenAnswer, so callers look at ok() and refused instead of catching
 * exceptions. The settings are one process-wide value, read from the environment on first use
 * unless set() came earlier.
 */
#include "services/auth_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "services/auth_settings.h"

namespace services {

namespace {

using app_logger::Log;

// A function-local static, so it is ready even when another static's initialiser asks for the
// settings.
std::optional<AuthSettings>& overridden() {
  static std::optional<AuthSettings> s;
  return s;
}

AuthSettings fromEnvironment() {
  AuthSettings s;
  s.baseUrl = qEnvironmentVariable("KQ_OIDC_BASE_URL");
  while (s.baseUrl.endsWith(u'/')) s.baseUrl.chop(1);
  // Set but empty still counts as set and replaces the default with an empty text; only an unset
  // variable keeps the default.
  if (qEnvironmentVariableIsSet("KQ_OIDC_CLIENT_ID")) s.clientId = qEnvironmentVariable("KQ_OIDC_CLIENT_ID");
  if (qEnvironmentVariableIsSet("KQ_OIDC_REDIRECT_URI")) s.redirectUri = qEnvironmentVariable("KQ_OIDC_REDIRECT_URI");
  // Only the exact text "1" switches this on; "true" or "yes" leaves it off.
  s.allowInsecureTransports = qEnvironmentVariable("KQ_ALLOW_INSECURE_TRANSPORTS") == QLatin1String("1");
  return s;
}

// Escapes the characters that separate form fields, so a value cannot split into further ones:
// "a+b=" becomes "a%2Bb%3D".
QByteArray formValue(const QString& v) { return QUrl::toPercentEncoding(v); }

struct Posted {
  int status = 0;
  QByteArray body;
  QString error;  // transport failure or time-out; empty when an answer came
};

// One form post with a limit from the time seam; the reply is aborted at the limit.
QCoro::Task<Posted> postForm(QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers) {
  // This reference points into the process-wide settings, which set() and reset() may change, so
  // it is used only before the wait.
  const AuthSettings& settings = AuthSettings::current();
  if (!settings.transportAllowed())
    co_return Posted{0, {}, QStringLiteral("the sign-in server address is not https: ") + settings.baseUrl};
  // Shared by all posts so that connections can be reused. Like any access manager it belongs to
  // the thread that created it, so posts must come from that one.
  static QNetworkAccessManager* nam = new QNetworkAccessManager();
  QNetworkRequest request{QUrl(settings.tokenEndpoint())};
  for (const auto& [k, v] : headers) request.setRawHeader(k, v);
  // A 307 or 308 would post the code, the verifier or the refresh token again, to
  // wherever it points: no redirect is followed; it fails as any other status does.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nam->post(request, body);
  QPointer<QNetworkReply> guard(reply);
  bool timedOut = false;
  bool tooLarge = false;
  // Stops an oversized answer early, by the bytes received or by the announced total. The flag is
  // raised before abort(), which can emit signals again while this handler is still running.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
    if (!tooLarge && (received > AuthService::kMaxAnswerBytes || total > AuthService::kMaxAnswerBytes)) {
      tooLarge = true;
      reply->abort();
    }
  });
  // The callback refers to locals of this coroutine, so it must not fire after they are gone;
  // hence the cancel() straight after the wait.
  core::time::Timer limit = core::time::singleShot(core::time::Millis(AuthService::kRequestLimitMs), reply, [&] {
    timedOut = true;
    if (guard) guard->abort();
  });
  co_await reply;
  limit.cancel();
  Posted out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An aborted reply is closed and has nothing to read. One byte beyond the limit is asked for so
  // that an answer of exactly 262144 bytes passes and a longer one is noticed.
  if (reply->isOpen()) out.body = reply->read(AuthService::kMaxAnswerBytes + 1);
  // Our own aborts are checked first, as they would otherwise show up as a general network error,
  // or as a status whose body was cut off. A 4xx or 5xx sets no error here: readAnswer() needs its
  // body.
  if (timedOut)
    out.error = QStringLiteral("TimeoutException: no answer within %1 s").arg(AuthService::kRequestLimitMs / 1000);
  else if (tooLarge || out.body.size() > AuthService::kMaxAnswerBytes)
    out.error = QStringLiteral("the answer is larger than %1 bytes").arg(AuthService::kMaxAnswerBytes);
  else if (out.status == 0)
    out.error = reply->errorString();
  // Not deleted directly, since the coroutine may have been resumed from one of the reply's own
  // signals.
  reply->deleteLater();
  co_return out;
}

// Status 200 with a JSON object holding a non-empty access token is an answer;
// a 4xx with an OAuth "error" member is a refusal; everything else failed.
TokenAnswer readAnswer(const Posted& p, QString* problem) {
  TokenAnswer a;
  if (!p.error.isEmpty()) {
    *problem = p.error;
    return a;
  }
  const auto parsed = core::parseJson(p.body);
  if (p.status == 200) {
    if (!parsed || !parsed->is_object()) {
      *problem = QStringLiteral("FormatException: the answer is not a JSON object");
      return a;
    }
    auto it = parsed->find("access_token");
    if (it == parsed->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      *problem = QStringLiteral("FormatException: the answer holds no access token");
      return a;
    }
    a.body = *parsed;
    return a;
  }
  // Status 400 with {"error":"invalid_grant"} is a refusal; 503, or a 400 with an HTML page, is
  // not. Neither sets problem, so the caller logs no exception for them.
  if (p.status >= 400 && p.status < 500 && parsed && parsed->is_object() && parsed->contains("error")) a.refused = true;
  return a;
}

}  // namespace

const AuthSettings& AuthSettings::current() {
  auto& o = overridden();
  // The environment is read once; later changes to it go unseen until reset() empties the cache.
  if (!o) o = fromEnvironment();
  return *o;
}
void AuthSettings::set(const AuthSettings& s) { overridden() = s; }
void AuthSettings::reset() { overridden().reset(); }

QCoro::Task<TokenAnswer> AuthService::refreshToken(QString refreshToken) {
  const QByteArray body = "grant_type=refresh_token&refresh_token=" + formValue(refreshToken) +
                          "&client_id=" + formValue(AuthSettings::current().clientId);
  QString problem;
  TokenAnswer answer;
  try {
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("accept"), QByteArray("*/*")});
    headers.append({QByteArray("accept-language"), QByteArray("en-US,en;q=0.9")});
    headers.append({QByteArray("content-type"), QByteArray("application/x-www-form-urlencoded;charset=UTF-8")});
    const Posted p = co_await postForm(body, headers);
    // Speaks of the status only: a 200 with an unusable body logs SUCCESS here and then the
    // EXCEPTION line below.
    if (p.error.isEmpty())
      Log::d(QStringLiteral("AuthService: refreshToken → ") +
             (p.status == 200 ? QStringLiteral("✅ SUCCESS") : QStringLiteral("❌ FAILED")) +
             QStringLiteral(" (StatusCode: %1)").arg(p.status));
    answer = readAnswer(p, &problem);
  } catch (const std::exception& e) {
    // The answer keeps its defaults, neither ok nor refused, so an exception is not mistaken for a
    // rejected refresh token.
    problem = QString::fromUtf8(e.what());
  }
  if (!problem.isEmpty()) Log::d(QStringLiteral("AuthService: refreshToken → ❌ EXCEPTION: ") + problem);
  co_return answer;
}

QCoro::Task<TokenAnswer> AuthService::exchangeCodeForToken(QString code, QString codeVerifier) {
  const AuthSettings& s = AuthSettings::current();
  // OAuth ties the code to the authorization request: the redirect URI and client id must be the
  // ones used there, and the verifier must match the challenge sent with it.
  const QByteArray body = "grant_type=authorization_code&code=" + formValue(code) +
                          "&redirect_uri=" + formValue(s.redirectUri) + "&client_id=" + formValue(s.clientId) +
                          "&code_verifier=" + formValue(codeVerifier);
  QString problem;
  TokenAnswer answer;
  try {
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("content-type"), QByteArray("application/x-www-form-urlencoded")});
    const Posted p = co_await postForm(body, headers);
    answer = readAnswer(p, &problem);
  } catch (const std::exception& e) {
    problem = QString::fromUtf8(e.what());
  }
  if (!problem.isEmpty()) Log::d(QStringLiteral("AuthService: exchangeCodeForToken → ❌ EXCEPTION: ") + problem);
  co_return answer;
}

}  // namespace services
