/*
 * Sends files and JSON to the media service and hands back the status and body unread. Both post
 * methods take the same path: urlFor checks the address, token supplies the bearer, and send waits
 * for the reply under the stall and size limits. Whatever fails before the request leaves is
 * thrown as MediaNotSent; later failures are thrown as MediaRequestError. Callers reach a shared
 * client through instance, which prefers an installed one over a lazily made default.
 */
#include "services/media/media_rest_client.h"

#include "loggers/log_output.h"
#include "services/client/access_token_source.h"
#include "services/client/service_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace services {

namespace {

// Returns a reference to the one stored pointer, so that setInstance and the destructor can write
// through it.
MediaRestClient*& installed() {
  static MediaRestClient* client = nullptr;
  return client;
}

// Decides from the text alone, without a name lookup: apart from localhost, only a literal
// loopback IP address passes. Any other name gives a null address and is refused.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// A quoted multipart parameter: quotes and backslashes escaped, line ends cannot pass.
QByteArray quotedFileName(const QString& name) {
  QByteArray out = name.toUtf8();
  // Backslashes must be doubled first; otherwise the ones added before quotes would be doubled
  // too. A name like a"b.wav becomes a\"b.wav.
  out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
  return out;
}

}  // namespace

void mediaConsole(const QString& line) { loggers::printWrapped(line); }

MediaRestSettings MediaRestSettings::fromEnvironment() {
  MediaRestSettings s;
  // An unset or malformed value does not fail here; urlFor refuses it when a request is made.
  s.endpoint = QUrl(qEnvironmentVariable("KQ_MEDIA_URL"), QUrl::StrictMode);
  // Only the exact value 1 switches this on; "true" or "yes" leaves it off.
  s.allowInsecureTransports = qEnvironmentVariable("KQ_ALLOW_INSECURE_TRANSPORTS") == QLatin1String("1");
  return s;
}

MediaRestClient::MediaRestClient(MediaRestSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

MediaRestClient::~MediaRestClient() {
  // Runs while the members still exist, since the post coroutines wrap their awaits in guards from
  // this object.
  lifetime_.end();
  // Destroying a client that is not the installed one must leave the installed one in place.
  if (installed() == this) installed() = nullptr;
}

MediaRestClient& MediaRestClient::instance() {
  if (installed()) return *installed();
  // Never deleted, so its network manager is not torn down during static destruction. Its settings
  // are read from the environment once, at this point.
  static MediaRestClient* fallback = new MediaRestClient();
  return *fallback;
}

void MediaRestClient::setInstance(MediaRestClient* client) { installed() = client; }

std::optional<QUrl> MediaRestClient::urlFor(const QString& path, QString* why) const {
  const QUrl& base = settings_.endpoint;
  auto refuse = [why](const QString& reason) -> std::optional<QUrl> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (!base.isValid() || base.host().isEmpty()) return refuse(QStringLiteral("no media service address is configured"));
  const bool https = base.scheme() == QLatin1String("https");
  const bool http = base.scheme() == QLatin1String("http");
  if (!https && !http) return refuse(QStringLiteral("the media service address is neither https nor http"));
  if (http && !(settings_.allowInsecureTransports && isLoopbackHost(base.host())))
    return refuse(QStringLiteral("the media service address is not https; the access token is not sent over http"));
  // All trailing slashes go, so a base path of /api/ and a path of /files give /api/files. The
  // path must therefore bring its own leading slash: without one it would run into the base's last
  // segment, or into the host name.
  QByteArray text = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (text.endsWith('/')) text.chop(1);
  const QUrl url = QUrl::fromEncoded(text + path.toUtf8(), QUrl::StrictMode);
  if (!url.isValid()) return refuse(QStringLiteral("the request address is not valid"));
  return url;
}

QCoro::Task<QString> MediaRestClient::token() {
  // A source set through setAccessToken wins over the service client. An empty string means no
  // token, and both post methods then refuse to send.
  if (token_) co_return co_await token_();
  ServiceClient* client = ServiceClient::instance();
  if (!client || !client->tokens()) co_return QString();
  co_return co_await client->tokens()->accessToken();
}

QCoro::Task<MediaAnswer> MediaRestClient::postFile(QString path, QString filePath) {
  auto alive = lifetime_.guard();
  QString why;
  // Checked before the token is requested, so an unusable address never causes a token fetch.
  const std::optional<QUrl> url = urlFor(path, &why);
  if (!url) throw MediaNotSent(why.toStdString());
  const QString bearer = co_await alive(token());
  if (bearer.isEmpty()) throw MediaNotSent("no access token; the request was not sent");

  auto* file = new QFile(filePath);
  if (!file->open(QIODevice::ReadOnly)) {
    const std::string reason = file->errorString().toStdString();
    // Nothing owns the file yet, so this path has to delete it by hand.
    delete file;
    throw MediaNotSent("the file cannot be read: " + reason);
  }
  auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"file\"; filename=\"") + quotedFileName(QFileInfo(filePath).fileName()) + '"');
  part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
  part.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
  part.setBodyDevice(file);
  // The file is read while the upload runs, so it must outlive this function's locals. It belongs
  // to the multipart, which is given to the reply below; deleting the reply then frees all three.
  file->setParent(multi);
  multi->append(part);

  QNetworkRequest request(*url);
  request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  // Redirects are not followed: a 3xx comes back as an ordinary answer, and the bearer token is
  // not carried on to another address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (ssl_) request.setSslConfiguration(*ssl_);
  QNetworkReply* reply = network_.post(request, multi);
  multi->setParent(reply);
  co_return co_await alive(send(reply));
}

QCoro::Task<MediaAnswer> MediaRestClient::postJson(QString path, Json body) {
  auto alive = lifetime_.guard();
  QString why;
  const std::optional<QUrl> url = urlFor(path, &why);
  if (!url) throw MediaNotSent(why.toStdString());
  const QString bearer = co_await alive(token());
  if (bearer.isEmpty()) throw MediaNotSent("no access token; the request was not sent");
  QNetworkRequest request(*url);
  request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  request.setRawHeader("Content-Type", "application/json");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (ssl_) request.setSslConfiguration(*ssl_);
  QNetworkReply* reply = network_.post(request, core::toUtf8(body));
  co_return co_await alive(send(reply));
}

QCoro::Task<MediaAnswer> MediaRestClient::send(QNetworkReply* raw) {
  // Turns null if the reply is deleted during the wait, which is checked after the await before it
  // is used again.
  QPointer<QNetworkReply> reply = raw;
  bool stalled = false;
  // Any byte moving either way restarts the limit: a large upload may take long as a
  // whole, but never stands still for 30 s.
  auto stallTimer = std::make_shared<core::time::Timer>();
  auto arm = [reply, stallTimer, &stalled] {
    *stallTimer = core::time::singleShot(kStallLimit, reply.data(), [reply, &stalled] {
      // Set before abort, because abort emits finished and can resume the waiting coroutine at
      // once, which reads this flag to choose its error.
      stalled = true;
      if (reply) reply->abort();
    });
  };
  arm();
  bool tooLarge = false;
  QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [arm](qint64, qint64) { arm(); });
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [arm, reply, &tooLarge](qint64 received, qint64 total) {
    arm();
    // The total is -1 while the length is unknown, so then only the received count can trip the
    // limit. Exactly 1048576 bytes still pass.
    if (!tooLarge && (received > kMaxAnswerBytes || total > kMaxAnswerBytes)) {
      tooLarge = true;
      if (reply) reply->abort();
    }
  });
  co_await raw;
  stallTimer->cancel();
  if (!reply) throw MediaRequestError("the request was cancelled");
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (stalled)
    throw MediaRequestError(QStringLiteral("no progress within %1 s").arg(kStallLimit.count() / 1000).toStdString());
  if (tooLarge || reply->bytesAvailable() > kMaxAnswerBytes)
    throw MediaRequestError(QStringLiteral("the answer is larger than %1 MiB").arg(kMaxAnswerBytes / (1024 * 1024)).toStdString());
  // Zero means that no HTTP status arrived, as when the connection fails. Any real status, 404 or
  // 500 included, is returned as an answer for the caller to judge.
  if (status == 0) throw MediaRequestError(reply->errorString().toStdString());
  co_return MediaAnswer{status, reply->readAll()};
}

}  // namespace services
