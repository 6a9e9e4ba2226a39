// The voicemail length probe against an HTTP peer on the loopback that answers a range,
// ignores it and sends 100 MB, answers 404, a short file, or never answers; and against
// nginx over TLS with byte ranges, serving the odd WAV files recordings come as.

#include "../../../services/support/service_fixture.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/data/wav_header_probe.h"
#include "loggers/log_output.h"
#include "nginx_peer.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QtEndian>

using namespace services::testing;
using namespace std::chrono_literals;

namespace {

QByteArray header(quint32 byteRate, quint32 dataSize) {
  QByteArray b;
  auto u32 = [&](quint32 v) {
    char buf[4];
    qToLittleEndian(v, buf);
    b.append(buf, 4);
  };
  auto u16 = [&](quint16 v) {
    char buf[2];
    qToLittleEndian(v, buf);
    b.append(buf, 2);
  };
  b += "RIFF";
  u32(36 + dataSize);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(byteRate);
  u16(2);
  u16(16);
  b += "data";
  u32(dataSize);
  return b;
}

QByteArray response(int status, const QByteArray& body, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: audio/wav\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

class WavProbePeer : public ::testing::Test {
 protected:
  double probe() {
    Running<double> run(call_details::probeWavDuration(network, peer.url().toString()));
    EXPECT_TRUE(waitFor([&] { return run.done; }, 20000));
    return run.value.value_or(-1);
  }
  QNetworkAccessManager network;
  RawHttpPeer peer;
};

TEST_F(WavProbePeer, AskedRangeIgnoredRangeAndFailures) {
  // A range answer: the length from the header; the request asked for the first 64 bytes.
  QByteArray file = header(16000, 48000) + QByteArray(20, '\0');
  peer.answerWith(response(206, file.left(64), "Content-Range: bytes 0-63/" + QByteArray::number(44 + 48000) + "\r\n"));
  EXPECT_DOUBLE_EQ(probe(), 3.0);
  ASSERT_FALSE(peer.received().isEmpty());
  EXPECT_EQ(peer.received().back().headers.value("range"), "bytes=0-63");

  // A server that ignores the range and sends 100 MB: 64 bytes read, the size unknown
  // in the header taken from the length.
  const qint64 huge = 100LL * 1024 * 1024;
  QByteArray big = header(16000, 0xFFFFFFFFu);
  big.resize(huge, '\0');
  peer.answerWith(response(200, big));
  EXPECT_DOUBLE_EQ(probe(), double(huge - 44) / 16000.0);
  big.clear();

  peer.answerWith(response(404, "not here"));
  EXPECT_EQ(probe(), 0.0);
  peer.answerWith(response(200, header(16000, 32000).left(30)));
  EXPECT_EQ(probe(), 0.0);
  peer.answerWith(response(200, header(0, 32000)));
  EXPECT_EQ(probe(), 0.0);
}

// A chunk of `id` with `payload`, padded to an even length as RIFF wants.
QByteArray chunk(const char* id, const QByteArray& payload) {
  QByteArray b(id, 4);
  char size[4];
  qToLittleEndian(quint32(payload.size()), size);
  b.append(size, 4);
  b += payload;
  if (payload.size() % 2) b += '\0';
  return b;
}

// A mono 16-bit WAV at 8 kHz whose "data" chunk says `dataSize` and holds `samples`
// bytes, with `before` (other chunks) between "WAVE" and "fmt ".
QByteArray wav(quint32 byteRate, quint32 dataSize, int samples, const QByteArray& before = {}) {
  QByteArray fmt;
  auto u32 = [&](quint32 v) {
    char buf[4];
    qToLittleEndian(v, buf);
    fmt.append(buf, 4);
  };
  auto u16 = [&](quint16 v) {
    char buf[2];
    qToLittleEndian(v, buf);
    fmt.append(buf, 2);
  };
  u16(1);
  u16(1);
  u32(8000);
  u32(byteRate);
  u16(2);
  u16(16);
  QByteArray body = "WAVE" + before + chunk("fmt ", fmt);
  QByteArray data("data", 4);
  char size[4];
  qToLittleEndian(dataSize, size);
  data.append(size, 4);
  body += data + QByteArray(samples, '\0');
  QByteArray riff("RIFF", 4);
  qToLittleEndian(quint32(body.size()), size);
  riff.append(size, 4);
  return riff + body;
}

class WavProbeNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.started()) << nginx.log().toStdString();
    saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration conf = saved;
    conf.addCaCertificates(nginx.caFile());
    QSslConfiguration::setDefaultConfiguration(conf);
  }
  void TearDown() override { QSslConfiguration::setDefaultConfiguration(saved); }
  double probe(const QString& name) {
    Running<double> run(call_details::probeWavDuration(network, nginx.url(u'/' + name)));
    EXPECT_TRUE(waitFor([&] { return run.done; }, 20000));
    return run.value.value_or(-1);
  }
  kqtest::NginxPeer nginx;
  QSslConfiguration saved;
  QNetworkAccessManager network;
};

TEST_F(WavProbeNginx, TheLengthOfEachKindOfFileFromItsFirstBytesOverARange) {
  struct Case {
    const char* name;
    QByteArray file;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"plain.wav", wav(16000, 48000, 48000), 3.0},
      {"list-first.wav", wav(16000, 32000, 32000, chunk("LIST", "INFOisft")), 2.0},
      // A writer that never came back to fill the size in: the length is the file's, from
      // the range answer's total.
      {"unknown-size.wav", wav(16000, 0xFFFFFFFFu, 24000), 24000.0 / 16000.0},
      {"zero-size.wav", wav(16000, 0, 40000), 40000.0 / 16000.0},
      {"no-byte-rate.wav", wav(0, 16000, 16000), 0.0},
      {"thirty-bytes.wav", wav(16000, 16000, 16000).left(30), 0.0},
  };
  for (const Case& c : cases) ASSERT_TRUE(nginx.put(QString::fromLatin1(c.name), c.file)) << c.name;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(probe(QString::fromLatin1(c.name)), c.seconds, 1e-9);
    // nginx logs a request once it is done with it, a moment after the probe has its bytes.
    const QString target = u'/' + QString::fromLatin1(c.name);
    waitFor([&] { return !nginx.requestsFor(target).isEmpty(); }, 5000);
    const QStringList asked = nginx.requestsFor(target);
    ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("bytes=0-63"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral(" 206 "))) << asked[0].toStdString();
  }
  EXPECT_EQ(probe(QStringLiteral("missing.wav")), 0.0) << "a 404";
}

TEST_F(WavProbePeer, AServerThatNeverAnswersEndsWithTheTimeout) {
  QStringList lines;
  loggers::ScopedConsoleSink sink([&](const QString& l) { lines << l; });
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  peer.answerWith({});  // stall
  Running<double> run(call_details::probeWavDuration(network, peer.url().toString()));
  ASSERT_TRUE(waitFor([&] { return !peer.received().isEmpty(); }, 10000));
  EXPECT_FALSE(run.done);
  clock.advance(call_details::kWavProbeTimeout);
  ASSERT_TRUE(waitFor([&] { return run.done; }, 10000));
  EXPECT_EQ(run.value, 0.0);
  EXPECT_TRUE(lines.filter(QStringLiteral("Error parsing WAV header: ")).size() == 1) << lines.join(u'\n').toStdString();
}

}  // namespace
