// The voicemail length probe against an HTTP peer on the loopback that answers a range,
// ignores it and sends 100 MB, answers 404, a short file, or never answers.

#include "../../../services/support/service_fixture.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/data/wav_header_probe.h"
#include "loggers/log_output.h"

#include <QNetworkAccessManager>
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
