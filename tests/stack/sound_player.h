#pragma once
// Sound played into a PulseAudio sink by the server's own player (paplay, a process of
// its own, so that its work is not counted with ours), from a WAV file.

#include "child_process.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <vector>

namespace kqtest {

// 16-bit mono PCM.
inline bool writeWav(const QString& path, const std::vector<int16_t>& samples, int rate) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = quint32(samples.size() * sizeof(int16_t));
  QByteArray head = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(quint32(rate)) +
                    le32(quint32(rate) * 2) + le16(2) + le16(16) + "data" + le32(bytes);
  return f.write(head) == head.size() &&
         f.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes)) == qint64(bytes);
}

class SoundPlayer {
 public:
  SoundPlayer(const QString& sink, const QString& wav) {
    endWithTestProcess(process_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wav});
  }
  ~SoundPlayer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(2000);
  }
  bool started() { return process_.waitForStarted(5000); }
  bool running() const { return process_.state() != QProcess::NotRunning; }

 private:
  QProcess process_;
};

}  // namespace kqtest
