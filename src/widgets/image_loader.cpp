/*
 * Turns a file path or a web address into a decoded image, or into none on failure. Both loaders
 * are coroutines that check their input, hand the bytes to decode() on a pool thread and store a
 * success in one shared cache after the await. QCache has no locking, so the inserts stay out of
 * the worker lambdas. Failures are not cached, and the loaders do not consult the cache, so a
 * caller that wants to avoid a second load asks cached() first.
 */
#include "widgets/image_loader.h"

#include <QBuffer>
#include <QCache>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <mutex>

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "resources/app_style.h"

namespace {

QCache<QString, QImage>& cache() {
  static QCache<QString, QImage> c(64 * 1024 * 1024);  // cost: bytes
  return c;
}

int& timeout() {
  static int ms = AppTimes::imageTimeout;
  return ms;
}

// The cache owns the copy and evicts by bytes. An image costing more than the whole 64 MiB is
// dropped at once: 5000 x 5000 at 4 bytes a pixel is 100 million bytes and is not kept.
void remember(const QString& key, const QImage& image) {
  cache().insert(key, new QImage(image), static_cast<qsizetype>(image.sizeInBytes()));
}

}  // namespace

std::optional<QImage> ImageLoader::cached(const QString& url) {
  if (QImage* img = cache().object(url)) return *img;
  return std::nullopt;
}

void ImageLoader::clearCache() { cache().clear(); }
void ImageLoader::setTimeoutMs(int ms) { timeout() = ms; }
int ImageLoader::timeoutMs() { return timeout(); }

std::optional<QImage> ImageLoader::decode(const QByteArray& bytes) {
  static std::once_flag limitSet;
  // The limit is process-wide and decode() can run on several pool threads, so it is set exactly
  // once.
  std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

QNetworkAccessManager& ImageLoader::network() {
  static QNetworkAccessManager* nam = new QNetworkAccessManager;
  return *nam;
}

QCoro::Task<std::optional<QImage>> ImageLoader::loadFile(QString path) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) co_return std::nullopt;
  // The cap for local files is four times the download cap, 40 MiB, tested before any byte is
  // read.
  if (info.size() > kMaxDownloadBytes * 4) co_return std::nullopt;
  // Named, not a temporary inside co_await (g++ 12 destroys those twice).
  auto decoding = QtConcurrent::run([path]() -> std::optional<QImage> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decode(file.readAll());
  });
  auto image = co_await decoding;
  if (image) remember(QStringLiteral("file://") + path, *image);
  co_return image;
}

QCoro::Task<std::optional<QImage>> ImageLoader::loadNetwork(QString url) {
  const QUrl parsed(url);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
    co_return std::nullopt;
  QNetworkRequest request(parsed);
  // Follows a redirect from http to https but not from https back to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network().get(request);
  // Too large a body, or too slow a server, ends the download.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [r = reply.data()](qint64 received, qint64 total) {
    // The total is -1 while the server gives no length, so the received count has to be tested as
    // well.
    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) r->abort();
  });
  auto timer = core::time::singleShot(std::chrono::milliseconds(timeout()), reply, [r = reply.data()] { r->abort(); });
  auto waiter = qCoro(reply.data());
  co_await waiter.waitForFinished();
  timer.cancel();
  // The reply may have been destroyed during the wait; the QPointer is null then.
  if (!reply) co_return std::nullopt;
  reply->deleteLater();
  // A reply without an HTTP status reads as 0 and fails the 200 to 299 test.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) co_return std::nullopt;
  const QByteArray body = reply->readAll();
  if (body.size() > kMaxDownloadBytes) co_return std::nullopt;
  auto decoding = QtConcurrent::run([body] { return decode(body); });
  auto image = co_await decoding;
  if (image) remember(url, *image);
  co_return image;
}
