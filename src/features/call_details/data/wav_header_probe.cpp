/*
 * Works out how long a recording plays from the start of its WAV file. The probe requests the
 * first bytes, finds the file's total length in the response headers and hands both to the header
 * parser, which divides the audio's byte count by its byte rate. The parsing functions keep no
 * state and do not touch the network. A result of 0 means the length is unknown.
 */
#include "features/call_details/data/wav_header_probe.h"

#include "core/time/clock.h"
#include "services/service_support.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtEndian>
#include <memory>

namespace call_details {

namespace {

// Does no bounds check: the caller makes sure that four bytes exist from this offset.
quint32 word(const QByteArray& b, qsizetype at, bool bigEndian) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

}  // namespace

// The walk stops at "data", so "fmt " has to come before it, or there is no byte rate and the
// result is 0. Example: "fmt " at 12 with size 16 has its byte rate at 28, and the next chunk
// starts at 36; a "data" chunk there of 160000 bytes at 16000 bytes a second gives 10 seconds.
double wavSecondsFromHeader(const QByteArray& head, std::optional<qint64> totalLength) {
  if (head.size() < 12) return 0;
  const QByteArray magic = head.left(4);
  if (magic != "RIFF" && magic != "RIFX") return 0;
  if (head.mid(8, 4) != "WAVE") return 0;
  const bool big = magic == "RIFX";
  std::optional<quint32> byteRate;
  std::optional<quint64> dataSize;
  qsizetype dataStart = -1;
  qsizetype at = 12;
  // Only a chunk's 8-byte id and size must lie within the bytes read; its body may run past them.
  while (at + 8 <= head.size()) {
    const QByteArray id = head.mid(at, 4);
    const quint32 size = word(head, at + 4, big);
    if (id == "fmt ") {
      if (at + 8 + 12 > head.size()) return 0;  // the byte rate lies beyond what was read
      byteRate = word(head, at + 8 + 8, big);
    } else if (id == "data") {
      dataSize = size;
      dataStart = at + 8;
      break;
    }
    // Chunks are padded to an even length.
    at += 8 + qsizetype(size) + qsizetype(size & 1u);
  }
  if (!byteRate || *byteRate == 0) return 0;
  // Example: a 100-byte chunk at 36 moves the walk to 144, past the 64 bytes read; with a total
  // length of 160152 the audio is taken to start at 152 and to be 160000 bytes long.
  if (!dataSize) {
    // The data chunk starts past the bytes read; it follows the last chunk seen.
    if (!totalLength || at + 8 >= *totalLength || at >= (qsizetype(1) << 40)) return 0;
    dataSize = quint64(*totalLength - (at + 8));
    dataStart = at + 8;
  }
  if (*dataSize == 0 || *dataSize == 0xFFFFFFFFu) {
    if (!totalLength || *totalLength <= dataStart) return 0;
    dataSize = quint64(*totalLength - dataStart);
  }
  return double(*dataSize) / double(*byteRate);
}

std::optional<qint64> contentRangeTotal(const QByteArray& header) {
  const qsizetype slash = header.lastIndexOf('/');
  if (slash < 0) return std::nullopt;
  bool ok = false;
  const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
  if (!ok || total < 0) return std::nullopt;
  return total;
}

QCoro::Task<double> probeWavDuration(QNetworkAccessManager& network, QString url) {
  try {
    const QUrl target(url);
    if (!target.isValid() || (target.scheme() != u"https" && target.scheme() != u"http"))
      throw std::runtime_error("not an http(s) link");
    QNetworkRequest request(target);
    request.setRawHeader("Range", "bytes=0-63");
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network.get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) {
      if (r) r->deleteLater();
    });
    QByteArray head;
    // Whatever the server sends (a whole file that ignores Range), no more than 64
    // bytes are kept and the transfer is ended there; a server that stalls is ended
    // by the timeout.
    bool timedOut = false;
    core::time::Timer timeout = core::time::singleShot(kWavProbeTimeout, reply, [reply, &timedOut] {
      timedOut = true;
      if (reply) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &head] {
      head += reply->read(kWavProbeBytes - head.size());
      if (head.size() >= kWavProbeBytes) reply->abort();
    });
    if (!reply->isFinished()) co_await reply.data();
    // The timer's callback writes to a local of this coroutine, so it must not fire once the wait
    // is over.
    timeout.cancel();
    if (!reply) co_return 0.0;
    if (head.size() < kWavProbeBytes) head += reply->read(kWavProbeBytes - head.size());
    if (timedOut) throw std::runtime_error("no answer in time");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This and the short-body check return 0 directly, without the console line that the catch
    // writes.
    if (status != 200 && status != 206) co_return 0.0;
    if (head.size() < 44) co_return 0.0;
    std::optional<qint64> total;
    // In a partial answer Content-Length covers only the part sent, so the file's total has to
    // come from Content-Range; in a full answer it is the file's own length.
    if (status == 206) {
      total = contentRangeTotal(reply->rawHeader("Content-Range"));
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid()) {
      total = length.toLongLong();
    }
    co_return wavSecondsFromHeader(head, total);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error parsing WAV header: ") + QString::fromUtf8(e.what()));
  }
  co_return 0.0;
}

}  // namespace call_details
