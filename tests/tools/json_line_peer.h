#pragma once
// What every peer process of ours shares: one JSON object a line on stdin in, one a line
// on stdout out. A request carries an "id" that its reply repeats; events carry none. A
// request that cannot be done is answered {"id":..,"ok":false,"error":".."}. When stdin
// closes, the peer winds down (ends calls, unregisters) and leaves shortly after.

#include "../platform/webrtc/tools/playback_sink.h"
#include "../platform/webrtc/tools/tone_analysis.h"

#include "core/json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace kqtest::peer {

inline void emit(const Json& line) {
  const QByteArray text = core::toUtf8(line) + '\n';
  std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
  std::fflush(stdout);
}

// One request line: its command, and the answers that carry its id.
class Request {
 public:
  explicit Request(const Json& body)
      : body(body), id(body.value("id", Json())), cmd(body.value("cmd", std::string())) {}
  void reply(Json answer) const {
    if (!id.is_null()) answer["id"] = id;
    emit(answer);
  }
  void ok() const { reply(Json{{"ok", true}}); }
  void refuse(const std::string& error) const { reply(Json{{"ok", false}, {"error", error}}); }

  const Json& body;
  const Json id;
  const std::string cmd;
};

// Runs `handle` for a request; what it throws is the request's refusal.
inline void handleRequest(const Json& line, const std::function<void(const Request&)>& handle) {
  const Request request(line);
  try {
    handle(request);
  } catch (const std::exception& e) {
    request.refuse(e.what());
  }
}

// The options every peer takes: the proxy and the account, the tone of its microphone,
// where ICE gathers.
struct Options {
  QString wssUrl;
  QString caPath;
  QString user;
  QString password;
  int toneHz = 440;
  bool anyAddress = false;
};

inline void addOptions(QCommandLineParser& parser) {
  parser.addOption({"wss", "the proxy's SIP WebSocket URL (wss://...)", "url"});
  parser.addOption({"ca", "certificate of the CA to trust", "path"});
  parser.addOption({"user", "user name", "name"});
  parser.addOption({"password", "password", "secret"});
  parser.addOption({"tone", "frequency of the microphone's tone", "Hz", "440"});
  parser.addOption({"any-address", "ICE gathers on every interface (default: loopback only)"});
}

inline Options options(const QCommandLineParser& parser) {
  Options o;
  o.wssUrl = parser.value("wss");
  o.caPath = parser.value("ca");
  o.user = parser.value("user");
  o.password = parser.value("password");
  o.toneHz = parser.value("tone").toInt();
  o.anyAddress = parser.isSet("any-address");
  return o;
}

// Trusts the test CA alone, never by ignoring certificate errors.
inline QSslConfiguration trustOnly(const QString& caPath) {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setCaCertificates(QSslCertificate::fromPath(caPath));
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return ssl;
}

// Collects playback for `ms` and then answers with the tones' amplitudes and the level
// ("rms"); the loop keeps running meanwhile, so the call goes on while it listens.
inline void measure(kqtest::Playback& playback, const Request& request) {
  const int ms = std::max(1, request.body.value("ms", 500));
  playback.start();
  QTimer::singleShot(ms, [&playback, id = request.id] {
    static const std::vector<int> kFrequencies{440, 660, 880, 1000};
    const std::vector<float> samples = playback.stop();
    Json amplitudes = Json::object();
    for (int f : kFrequencies) amplitudes[std::to_string(f)] = kqtest::goertzelAmplitude(samples, double(f), 48000.0);
    Json body{{"samples", samples.size()}, {"amplitudes", amplitudes}, {"rms", kqtest::rms(samples)}};
    if (!id.is_null()) body["id"] = id;
    emit(body);
  });
}

// Reads request lines until stdin closes; then `windDown`, and the loop ends `leaveAfterMs`
// later (time for the last messages to go out). Returns the loop's exit code.
inline int serve(QCoreApplication& app, const std::function<void(const Json&)>& handle,
                 const std::function<void()>& windDown, int leaveAfterMs) {
  QByteArray buffer;
  QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      notifier.setEnabled(false);
      windDown();
      QTimer::singleShot(leaveAfterMs, &app, &QCoreApplication::quit);
      return;
    }
    buffer.append(chunk, n);
    for (int nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
      const QByteArray line = buffer.left(nl);
      buffer.remove(0, nl + 1);
      if (auto j = core::parseJson(line)) handle(*j);
    }
  });
  return app.exec();
}

}  // namespace kqtest::peer
