// A 5,000,000-byte recording uploaded as a voicemail drop to a loopback peer that reads
// and discards the body: the resident memory the upload adds at its peak (the part is
// streamed from the file, so it stays far below the file's size) and the longest time
// the event loop went without turning while it ran.
#include "services/media/media_rest_client.h"
#include "services/voicemail_drop_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <string>

namespace {

// Peak resident memory since the last reset, in kB.
long peakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Reads each request's body and drops it, then answers like the media service.
class DiscardingPeer : public QObject {
 public:
  DiscardingPeer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto state = std::make_shared<std::pair<QByteArray, qint64>>(QByteArray(), -1);
        connect(s, &QTcpSocket::readyRead, s, [s, state] {
          if (state->second < 0) {
            state->first += s->readAll();
            const int end = state->first.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = state->first.left(end).toLower();
            const int at = head.indexOf("content-length:");
            state->second = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            state->second -= state->first.size() - end - 4;
            state->first.clear();
          } else {
            state->second -= s->readAll().size();
          }
          if (state->second <= 0) {
            const QByteArray body = R"({"media":{"url":"https://m/u.mp3","s3Key":"k"}})";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
          }
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
};

void BM_DropUpload5MB(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("recording.m4a"));
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray block(100000, 'a');
    for (int i = 0; i < 50; ++i) f.write(block);
  }
  DiscardingPeer peer;
  services::MediaRestSettings settings;
  settings.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
  settings.allowInsecureTransports = true;
  services::MediaRestClient client(settings);
  client.setAccessToken([]() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
  services::VoicemailDropService drops({}, &client);
  long grownKb = 0;
  qint64 longestGapMs = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = peakKb();
    bool done = false;
    std::optional<QString> result;
    auto run = [&]() -> QCoro::Task<> {
      result = co_await drops.uploadAudioFile(path, services::VMDropFileExtensionType::wav);
      done = true;
    };
    auto task = run();
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, gap.restart());
    });
    tick.start(1);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    if (!result) state.SkipWithError("the upload failed");
    grownKb = std::max(grownKb, peakKb() - before);
  }
  state.counters["peak_growth_kB"] = double(grownKb);
  state.counters["longest_loop_gap_ms"] = double(longestGapMs);
  state.SetBytesProcessed(int64_t(state.iterations()) * 5000000);
}
BENCHMARK(BM_DropUpload5MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
