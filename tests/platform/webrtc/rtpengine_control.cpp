#include "rtpengine_control.h"

#include "loopback_ports.h"
#include "child_process.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

namespace kqtest {

QByteArray bencode(const Json& v) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    return QByteArray::number(qsizetype(s.size())) + ':' + QByteArray::fromStdString(s);
  }
  if (v.is_number_integer()) return 'i' + QByteArray::number(v.get<qint64>()) + 'e';
  if (v.is_array()) {
    QByteArray out = "l";
    for (const auto& item : v) out += bencode(item);
    return out + 'e';
  }
  if (v.is_object()) {
    QByteArray out = "d";
    for (const auto& [k, item] : v.items()) out += bencode(Json(k)) + bencode(item);
    return out + 'e';
  }
  return {};
}

namespace {
std::optional<Json> parse(const QByteArray& d, qsizetype& i) {
  if (i >= d.size()) return std::nullopt;
  const char c = d[i];
  if (c == 'i') {
    const qsizetype e = d.indexOf('e', i);
    if (e < 0) return std::nullopt;
    const qint64 n = d.mid(i + 1, e - i - 1).toLongLong();
    i = e + 1;
    return Json(n);
  }
  if (c == 'l' || c == 'd') {
    Json out = c == 'l' ? Json::array() : Json::object();
    ++i;
    while (i < d.size() && d[i] != 'e') {
      auto first = parse(d, i);
      if (!first) return std::nullopt;
      if (c == 'l') {
        out.push_back(*first);
      } else {
        auto value = parse(d, i);
        if (!value || !first->is_string()) return std::nullopt;
        out[first->get<std::string>()] = *value;
      }
    }
    ++i;
    return out;
  }
  const qsizetype colon = d.indexOf(':', i);
  if (colon < 0) return std::nullopt;
  const qsizetype len = d.mid(i, colon - i).toLongLong();
  i = colon + 1 + len;
  return Json(d.mid(colon + 1, len).toStdString());
}
}  // namespace

std::optional<Json> bdecode(const QByteArray& data) {
  qsizetype i = 0;
  return parse(data, i);
}

quint16 freeUdpPort() {
  // Not the kernel's choice: a port of its ephemeral range can be handed to any socket of
  // the tests running beside this one before the peer binds it, and SIPp, given it
  // rounded down to even for its media, also binds the three ports above it (RTCP and
  // the video pair). So the first of four free ports below that range, which only a
  // test asking by number takes.
  const int high = std::min(ephemeralRange().first, kReservedForPortTests);
  if (const quint16 block = freeUdpBlock(10000, high, 4)) return block;
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  return s.localPort();
}

RtpEngine::RtpEngine(const QString& interfaceAddress) {
  // Both chosen so that no other peer shares them: rtpengine binds with SO_REUSEADDR,
  // and a port it shares with a socket bound after it loses its datagrams to that one.
  ngPort_ = freeLoopbackPorts(1).front();
  quint16 low = freeUdpBlock(31000, 51000, 100);
  if (low == 0) low = 31000 + quint16((ngPort_ % 200) * 100);
  process_ = std::make_unique<QProcess>();
  kqtest::endWithTestProcess(*process_);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
  process_->start(QStringLiteral("rtpengine"),
                  // Not the system's configuration: its fixed CLI and HTTP ports would
                  // clash between two fixtures running side by side. One thread per socket,
                  // as on the local stack (scripts/local_stack.sh): a DTLS flight's
                  // datagrams handled out of order cost the handshake a 1 s retransmission.
                  {QStringLiteral("--config-file=none"), QStringLiteral("--foreground"), QStringLiteral("--table=-1"), QStringLiteral("--interface=") + interfaceAddress,
                   QStringLiteral("--listen-ng=127.0.0.1:%1").arg(ngPort_), QStringLiteral("--port-min=%1").arg(low),
                   QStringLiteral("--port-max=%1").arg(low + 99), QStringLiteral("--poller-per-thread"), QStringLiteral("--log-stderr"),
                   QStringLiteral("--log-level=6"), QStringLiteral("--pidfile=%1").arg(dir_.filePath("pid")),
                   QStringLiteral("--no-log-timestamps")});
  if (!process_->waitForStarted(5000)) return;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000 && process_->state() == QProcess::Running) {
    auto pong = command({{"command", "ping"}}, 300);
    if (pong && pong->value("result", "") == "pong") {
      started_ = true;
      return;
    }
    QThread::msleep(50);
  }
}

RtpEngine::~RtpEngine() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
}

QString RtpEngine::log() const {
  QFile f(dir_.filePath(QStringLiteral("log")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::optional<Json> RtpEngine::command(const Json& request, int timeoutMs) {
  QUdpSocket socket;
  socket.bind(QHostAddress::LocalHost, 0);
  const QByteArray cookie = "kq" + QByteArray::number(++cookie_);
  socket.writeDatagram(cookie + ' ' + bencode(request), QHostAddress::LocalHost, ngPort_);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(timeoutMs - t.elapsed()))) break;
    QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(datagram.data(), datagram.size());
    if (!datagram.startsWith(cookie + ' ')) continue;
    return bdecode(datagram.mid(cookie.size() + 1));
  }
  return std::nullopt;
}

}  // namespace kqtest
