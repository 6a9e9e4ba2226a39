// Where the SIP stack writes once the application has wired its logs: the SIP
// messages (masked) to the SIP log, the transport's lines to the APP log, and the
// stack's own log nowhere. Credentials of a message that fails the sanity check
// reach no log file.

#include "core/time/virtual_clock.h"
#include "loggers/my_log_printer.h"
#include "qstring_printer.h"
#include "sip/app_log_wiring.h"
#include "sip/logger.h"
#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "transports/test_servers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

QStringList gStackLines;
void captureStackLog(sip::LogLevel, const QString& message) { gStackLines << message; }

class LogWiringTest : public kqtest::TempHomeTest {
 protected:
  LogWiringTest() { sip::useApplicationLogs(); }
  ~LogWiringTest() override {
    sip::setLogSink(nullptr);
    gStackLines.clear();
  }

  // Every log file of the Documents folder, by name, after the printers wrote out.
  std::map<QString, QString> logFiles() const {
    loggers::MyLogPrinter::flushAll();
    std::map<QString, QString> out;
    const QDir dir(home.documents());
    for (const QString& name : dir.entryList(QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) out[name] = QString::fromUtf8(f.readAll());
    }
    return out;
  }
  QString familyText(const QString& prefix) const {
    QString all;
    for (const auto& [name, text] : logFiles())
      if (name.startsWith(prefix)) all += text;
    return all;
  }

  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // Declared after the clock: the printers flush on the way out.
  loggers::MyLogPrinter::ScopedInstances printers;
  // Puts back whatever sinks the process had once the test is over.
  sip::ScopedTransportLogSinks restore{sip::TransportLogSinks{}};
};

TEST_F(LogWiringTest, StackLogHasNoOutputWhileTransportLinesReachTheAppLog) {
  sip::useApplicationLogs();
  EXPECT_EQ(sip::logSink(), nullptr);
  sip::logger().e(QStringLiteral("stack-error-marker"));
  sip::logger().d(QStringLiteral("stack-trace-marker"));
  sip::transport_log::trace(QStringLiteral("transport-trace-marker"));
  sip::transport_log::error(QStringLiteral("transport-error-marker"));
  const QString app = familyText(QStringLiteral("APP_"));
  EXPECT_TRUE(app.contains(QStringLiteral("transport-trace-marker"))) << app.toStdString();
  EXPECT_TRUE(app.contains(QStringLiteral("transport-error-marker"))) << app.toStdString();
  for (const auto& [name, text] : logFiles()) {
    EXPECT_FALSE(text.contains(QStringLiteral("stack-error-marker"))) << name.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("stack-trace-marker"))) << name.toStdString();
  }
}

TEST_F(LogWiringTest, SanityFailingRequestLeavesNoCredentialsInAnyLog) {
  // Whatever output the stack log may be given later must see the dump masked too.
  sip::setLogSink(&captureStackLog);
  kqtest::EchoSipServer server;
  sip::WebSocketSettings ws;
  ws.allowInsecureTransports = true;
  auto socket = std::make_shared<sip::SIPUAWebSocket>(server.url(), ws);
  sip::config::Given g;
  g.sockets = sip::SocketList{socket};
  g.uri = "sip:alice@example.com";
  g.password = "secret";
  g.register_ = false;
  g.transport_type = sip::TransportType::WS;
  sip::UA ua(g);
  ua.start();
  ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1 && ua.status() == sip::UA::READY; }));

  // A body shorter than its Content-Length is refused with 400 by the sanity check.
  const QString request = QStringLiteral(
      "OPTIONS sip:alice@example.com SIP/2.0\r\n"
      "Via: SIP/2.0/WSS far.invalid;branch=z9hG4bKsanity1\r\n"
      "Max-Forwards: 70\r\n"
      "To: <sip:alice@example.com>\r\n"
      "From: <sip:bob@example.com>;tag=f1\r\n"
      "Call-ID: sanity-call-1\r\n"
      "CSeq: 1 OPTIONS\r\n"
      "Authorization: Digest username=\"bob\", realm=\"example.com\", nonce=\"n0nceSecret7\", "
      "uri=\"sip:alice@example.com\", response=\"0f1e2d3c4b5a69788796a5b4c3d2e1f0\", qop=auth, "
      "cnonce=\"cn0nceSecret9\", nc=00000001\r\n"
      "Proxy-Authorization: Digest username=\"bob\", nonce=\"pn0nceSecret3\", response=\"pr3sp0nseSecret\"\r\n"
      "Content-Length: 40\r\n\r\nshort");
  server.sendToAll(request);
  ASSERT_TRUE(waitUntil([&] {
    for (const QString& m : server.received)
      if (m.startsWith(QStringLiteral("SIP/2.0 400 "))) return true;
    return false;
  })) << server.received.join("\n").toStdString();

  const QStringList secrets{"n0nceSecret7", "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "cn0nceSecret9", "pn0nceSecret3",
                            "pr3sp0nseSecret"};
  const auto files = logFiles();
  ASSERT_FALSE(files.empty());
  // The message did reach the SIP log, with its headers, only masked.
  const QString sip = familyText(QStringLiteral("SIP_"));
  EXPECT_TRUE(sip.contains(QStringLiteral("Call-ID: sanity-call-1"))) << sip.toStdString();
  EXPECT_TRUE(sip.contains(QStringLiteral("response=\"***\""))) << sip.toStdString();
  for (const auto& [name, text] : files)
    for (const QString& s : secrets) EXPECT_FALSE(text.contains(s)) << name.toStdString() << " holds " << s.toStdString();

  const QString dump = gStackLines.filter(QStringLiteral("did not pass sanity test")).join(QLatin1Char('\n'));
  ASSERT_TRUE(dump.contains(QStringLiteral("sanity-call-1"))) << gStackLines.join("\n").toStdString();
  for (const QString& s : secrets) EXPECT_FALSE(dump.contains(s)) << "stack log dump holds " << s.toStdString();
  ua.stop();
}

}  // namespace
