#pragma once
// An ordinary SIP phone on the local stack: baresip registered over UDP as the stack's
// second SIP account, answering at once. Its microphone is a tone or a sound file, what
// it decodes is dumped to a WAV file, and it dials and hangs up on command (its TCP
// control port, JSON in netstrings).

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <vector>

namespace kqtest {

class BaresipPhone {
 public:
  struct Options {
    QString folder;       // its configuration and dumps
    quint16 stackBase = 0;
    QString password;     // of the stack's account 102
    // Its microphone: a tone of this frequency, or, when `soundFile` is set, that WAV file.
    int tone = 660;
    QString soundFile;
    // What it decodes is dumped for heard().
    bool dump = true;
    // The codecs it offers and accepts, in baresip's form ("PCMU/8000/1"); all it has
    // (Opus, then G.711) when empty.
    QString audioCodecs;
    // Sound devices of PulseAudio (the server PULSE_SERVER names), a source and a sink by
    // name, in place of the tone or file and of playing into nothing. Debian's baresip has
    // no PulseAudio module: it reaches the server through ALSA's PulseAudio plug-in.
    // Played in mono at 48 kHz, as the program plays a call.
    QString pulseSource;
    QString pulseSink;
    // Its Opus encoder. Unset, baresip's own defaults: a stereo codec (what its microphone
    // gives brought to two channels, sent in stereo unless the far end's fmtp says
    // stereo=0), complexity 10, and the bit rate the far end's fmtp asks for, or libopus's
    // automatic one (about 100 kbit/s for stereo at 20 ms). Set, the encoder codes mono at
    // this bit rate (constrained VBR, libopus's default, as baresip leaves it) and
    // complexity, and its fmtp asks the same of the far end.
    int opusBitrate = 0;
    int opusComplexity = -1;
  };

  // Its SIP port is one of the stack's block that no service of the stack takes; its
  // control port one the system has free.
  explicit BaresipPhone(Options o) : dir_(o.folder), controlPort_(freeTcpPort()) {
    QDir().mkpath(dir_);
    const QString source = !o.pulseSource.isEmpty() ? QStringLiteral("alsa,pulse:") + o.pulseSource
                           : o.soundFile.isEmpty()  ? QStringLiteral("ausine,%1").arg(o.tone)
                                                    : QStringLiteral("aufile,") + o.soundFile;
    const QString player =
        o.pulseSink.isEmpty() ? QStringLiteral("aubridge,nowhere") : QStringLiteral("alsa,pulse:") + o.pulseSink;
    QFile config(dir_ + QStringLiteral("/config"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("poll_method epoll\n"
                                "sip_listen 127.0.0.1:%1\n"
                                "audio_source %2\n"
                                "audio_player %3\n"
                                "ausrc_srate 48000\nausrc_channels %4\nauplay_srate 48000\nauplay_channels %5\n"
                                "module_path /usr/lib/baresip/modules\n"
                                "module opus.so\nmodule g711.so\nmodule ausine.so\nmodule aufile.so\n"
                                "module aubridge.so\n%6"
                                "ctrl_tcp_listen 127.0.0.1:%7\n%8"
                                "module_app account.so\nmodule_app menu.so\nmodule_app ctrl_tcp.so\n")
                     .arg(o.stackBase + 10)
                     .arg(source)
                     .arg(player)
                     .arg(o.soundFile.isEmpty() && o.pulseSource.isEmpty() ? 2 : 1)
                     .arg(o.pulseSink.isEmpty() ? 2 : 1)
                     .arg((o.pulseSource.isEmpty() && o.pulseSink.isEmpty() ? QString() : QStringLiteral("module alsa.so\n")) +
                          (o.dump ? QStringLiteral("module sndfile.so\nsnd_path ") + dir_ + u'\n' : QString()))
                     .arg(controlPort_)
                     .arg(opusConfig(o))
                     .toUtf8());
    config.close();
    QFile accounts(dir_ + QStringLiteral("/accounts"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write(QStringLiteral("<sip:102@127.0.0.1:%1;transport=udp>;auth_pass=%2;answermode=auto;regint=600%3\n")
                       .arg(o.stackBase + 1)
                       .arg(o.password)
                       .arg(o.audioCodecs.isEmpty() ? QString() : QStringLiteral(";audio_codecs=") + o.audioCodecs)
                       .toUtf8());
    accounts.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    endWithTestProcess(process_);
    process_.start(QStringLiteral("baresip"), {QStringLiteral("-f"), dir_});
  }
  ~BaresipPhone() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(2000);
    }
  }
  BaresipPhone(const BaresipPhone&) = delete;
  BaresipPhone& operator=(const BaresipPhone&) = delete;

  qint64 pid() const { return process_.processId(); }
  QString output() {
    out_ += QString::fromUtf8(process_.readAll());
    return out_;
  }
  bool registered() { return output().contains(QStringLiteral("200 OK")); }
  // How many calls it has had established, and ended.
  int established() { return int(output().count(QStringLiteral("Call established"))); }
  int ended() { return int(output().count(QRegularExpression(QStringLiteral("terminated \\(duration")))); }

  // A command of its menu ("dial", "hangup", ...); false when it could not be sent or
  // was refused.
  bool command(const QString& name, const QString& params = {}) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), controlPort_);
    if (!s.waitForConnected(3000)) return false;
    QByteArray json = "{\"command\":\"" + name.toUtf8() + "\",\"token\":\"kq\"";
    if (!params.isEmpty()) json += ",\"params\":\"" + params.toUtf8() + "\"";
    json += "}";
    s.write(QByteArray::number(json.size()) + ':' + json + ',');
    if (!s.waitForBytesWritten(3000)) return false;
    // The reply: {"response":true,"ok":true,...}; events may come first.
    QByteArray reply;
    while (!reply.contains("\"response\":true") && s.waitForReadyRead(3000)) reply += s.readAll();
    return reply.contains("\"ok\":true");
  }

  // What it decoded in its latest call, 48 kHz mono.
  std::vector<float> heard() const {
    const QString dump = latestDump();
    if (dump.isEmpty()) return {};
    QFile f(dump);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray wav = f.readAll();
    const int dataAt = wav.indexOf("data");
    if (dataAt < 0 || wav.size() < 44) return {};
    const Format format = formatOf(wav);
    const auto* pcm = reinterpret_cast<const int16_t*>(wav.constData() + dataAt + 8);
    const size_t n = size_t(wav.size() - dataAt - 8) / sizeof(int16_t) / format.channels;
    // A narrowband codec's dump (G.711: 8 kHz) comes at its own rate: brought to 48 kHz,
    // the rate the checks count in, by linear interpolation.
    const size_t up = format.repeat;
    std::vector<float> out(n * up);
    for (size_t i = 0; i < n; ++i) {
      const float a = float(pcm[i * format.channels]) / 32768.0f;
      const float b = i + 1 < n ? float(pcm[(i + 1) * format.channels]) / 32768.0f : a;
      for (size_t k = 0; k < up; ++k) out[i * up + k] = a + (b - a) * float(k) / float(up);
    }
    return out;
  }

  // How many samples of heard() it has decoded so far in its latest call: the dump grows
  // as it decodes (a WAV header of 44 bytes, then 16-bit samples).
  size_t decodedSoFar() const {
    const QString dump = latestDump();
    QFile f(dump);
    if (dump.isEmpty() || !f.open(QIODevice::ReadOnly)) return 0;
    const Format format = formatOf(f.read(44));
    const qint64 size = f.size();
    return size > 44 ? size_t(size - 44) / sizeof(int16_t) / format.channels * format.repeat : 0;
  }

 private:
  static QString opusConfig(const Options& o) {
    QString out;
    if (o.opusBitrate > 0)
      out += QStringLiteral("opus_bitrate %1\nopus_stereo no\nopus_sprop_stereo no\n").arg(o.opusBitrate);
    if (o.opusComplexity >= 0) out += QStringLiteral("opus_complexity %1\n").arg(o.opusComplexity);
    return out;
  }

  struct Format {
    size_t channels = 1;
    size_t repeat = 1;  // samples of 48 kHz to one of its rate
  };
  static Format formatOf(const QByteArray& header) {
    Format f;
    if (header.size() < 28) return f;
    f.channels = std::max<size_t>(quint16(uchar(header[22]) | uchar(header[23]) << 8), 1);
    const quint32 rate = quint32(uchar(header[24])) | quint32(uchar(header[25])) << 8 |
                         quint32(uchar(header[26])) << 16 | quint32(uchar(header[27])) << 24;
    if (rate > 0 && rate <= 48000 && 48000 % rate == 0) f.repeat = 48000 / rate;
    return f;
  }
  QString latestDump() const {
    const QStringList dumps = QDir(dir_).entryList({QStringLiteral("dump-*dec.wav")}, QDir::Files, QDir::Time);
    return dumps.isEmpty() ? QString() : dir_ + u'/' + dumps.first();
  }

  static quint16 freeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  }

  QString dir_;
  quint16 controlPort_;
  QProcess process_;
  QString out_;
};

}  // namespace kqtest
