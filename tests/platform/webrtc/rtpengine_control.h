#pragma once
// rtpengine started for one test (userspace only, NG control on 127.0.0.1), and its
// NG protocol: bencoded dictionaries over UDP, each prefixed with a cookie.

#include "core/json.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace kqtest {

QByteArray bencode(const Json& value);
std::optional<Json> bdecode(const QByteArray& data);

class RtpEngine {
 public:
  // Media on this address (the NG control stays on 127.0.0.1).
  explicit RtpEngine(const QString& interfaceAddress = QStringLiteral("127.0.0.1"));
  ~RtpEngine();
  bool started() const { return started_; }
  quint16 ngPort() const { return ngPort_; }
  QString log() const;
  // One NG command; the reply dictionary, or nullopt when none came.
  std::optional<Json> command(const Json& request, int timeoutMs = 3000);

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  quint16 ngPort_ = 0;
  int cookie_ = 0;
  bool started_ = false;
};

// A free UDP port on 127.0.0.1, even, with the three above it free too.
quint16 freeUdpPort();

}  // namespace kqtest
