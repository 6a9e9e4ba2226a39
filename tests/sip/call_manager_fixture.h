/*
 * Drives a real call manager with no network and no real time: the test plays the server and the
 * far end by feeding SIP text into a fake socket, and reads what the manager sent from that
 * socket's list. Asynchronous work moves when a message is fed in or when the test advances the
 * virtual clock, so a step is usually to act, advance, then look. Looking empties the sent list,
 * so each message can be read once. A test normally calls startRegistered first, then incoming and
 * establish, because the later helpers need an open socket and a registration.
 */
#pragma once
// A call manager on the virtual clock over fake sockets and the scripted engine,
// started and registered, with incoming calls made from hand-written INVITEs and
// the SIP log kept: for the tests of what listens to the call manager, and of
// recovery and registration keeping.

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "rtc_session_support.h"
#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/log_hook.h"
#include "sip/parser.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "transports/fake_socket.h"

#include <QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace kqtest {

using namespace std::chrono_literals;

// Every line the stack logs while a test runs.
inline QStringList& sipLog() {
  // One list for the whole program, even when several test files include this header; it outlives
  // a test and is emptied in SetUp.
  static QStringList lines;
  return lines;
}

// The returned optional stays empty until the task ends, so has_value() means finished, not
// successful. A task that ends by an exception leaves it empty too.
template <typename T>
std::shared_ptr<std::optional<T>> runInBackground(QCoro::Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  // The task and the result holder go in as parameters because a coroutine keeps those in its own
  // frame; lambda captures would die with this temporary while the coroutine is still suspended.
  core::spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
    *o = co_await std::move(t);
  }(std::move(task), out));
  return out;
}
template <typename T>
std::shared_ptr<std::optional<T>> runTask(QCoro::Task<T> task) {
  return runInBackground(std::move(task));
}

class CallManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sipLog().clear();
    sip::setLogSink([](sip::LogLevel, const QString& m) { sipLog() << m; });
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    // Sockets are kept in the order the manager asked for them, and startTimes has the clock
    // reading at the same index, so a test can measure the gaps between connection attempts.
    cm->socketFactory = [this](const sip::CallManagerConfig&) {
      sockets.push_back(std::make_shared<FakeSocket>("wss://sip.example.com/ws"));
      startTimes.push_back(clock.monotonicMillis());
      return sockets.back();
    };
    cm->setWebRtcEngine(&engine);
    cm->setConnectivity(&net);
    cm->iceServers = Json::array();
  }
  // The manager is still alive here; it goes later with the members, when its log lines no longer
  // reach the list.
  void TearDown() override {
    // What the managers said, to read a failure by.
    if (HasFailure())
      for (const auto& l : sipLog())
        if (l.startsWith("RegistrationManager") || l.startsWith("CallManager")) std::cerr << l.toStdString() << "\n";
    sip::CallManager::setInstanceForTests(nullptr);
    sip::setLogSink(nullptr);
  }

  // Null when the text does not parse or is a response rather than a request, so callers check it
  // before use.
  static std::shared_ptr<sip::IncomingRequest> parsed(const QString& text) {
    return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, nullptr));
  }
  sip::CallManagerConfig config() {
    return sip::CallManagerConfig{"wss://sip.example.com/ws", "1001", "s3cret", "WSS", sip::TransportType::WS,
                                  std::nullopt, std::nullopt, "1.2.3"};
  }
  // Needs at least one socket made by the factory; after a reconnection it means the new one.
  FakeSocket& socket() { return *sockets.back(); }
  QStringList take() { return std::exchange(socket().sent, {}); }
  // Echoes the request's identifying headers so that the response matches its transaction. A To
  // without a tag gets one from the code, such as ";tag=srv200"; an in-dialog request keeps its
  // own. The header block is left open: extra lines must each end in CRLF, and the caller adds
  // Content-Length and the blank line.
  static QString responseTo(const std::shared_ptr<sip::IncomingRequest>& r, int code, const QString& extra,
                            const QString& viaParams = QStringLiteral(";received=127.0.0.1")) {
    QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(sip::reasonPhrase(code).value_or("X"));
    text += "Via: " + r->getHeaders("via").value(0) + viaParams + "\r\n";
    text += "To: " + *r->getHeader("to") + (r->to_tag ? "" : ";tag=srv" + QString::number(code)) + "\r\n";
    text += "From: " + *r->getHeader("from") + "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
            "\r\n" + extra;
    return text;
  }
  void answer(const QString& request, int code, const QString& extra = {}) {
    const auto r = parsed(request);
    ASSERT_TRUE(r) << request.toStdString();
    socket().fireData(responseTo(r, code, extra) + "Content-Length: 0\r\n\r\n");
  }
  // Drops everything else sent so far along with the match: asking for "INVITE " also discards a
  // BYE waiting in the same batch.
  QString sentStartingWith(const QString& prefix) {
    for (const auto& m : take())
      if (m.startsWith(prefix)) return m;
    return {};
  }
  QString registerSent() { return sentStartingWith("REGISTER "); }
  // Opens the newest socket and answers its REGISTER.
  void openAndAnswerRegister(int code) {
    socket().fireOpen();
    clock.advance(300ms);
    const QString reg = sentStartingWith("REGISTER ");
    ASSERT_FALSE(reg.isEmpty());
    // A 200 lists our own contact with its expiry, as a registrar confirms a binding; other codes
    // carry no contact.
    answer(reg, code,
           code == 200 ? "Contact: <" + cm->ua()->contact().uri->toString() + ">;expires=300\r\n" : QString());
  }
  void startRegistered() {
    // Started in the background because it can finish only after the REGISTER below is answered by
    // this same thread.
    const auto r = runInBackground(cm->startWithConfig(config()));
    openAndAnswerRegister(200);
    ASSERT_TRUE(r->has_value());
    ASSERT_TRUE(**r);
  }
  // A call of the far end to us, with extra header lines; its record (the newest is listed first).
  std::shared_ptr<sip::Call> incoming(const QString& callId, const QString& extra = {}) {
    const QString body =
        "v=0\r\no=far 1 1 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\nm=audio 30000 RTP/AVP 0\r\n";
    QString text = "INVITE sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bK" + callId +
                   "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: <sip:1001@sip.example.com>\r\nCall-ID: " +
                   callId + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:far@192.0.2.1;transport=ws>\r\n" +
                   extra + "Content-Type: application/sdp\r\nContent-Length: " + QString::number(body.size()) + "\r\n\r\n" +
                   body;
    socket().fireData(text);
    // Clears the replies to the INVITE, so the next look shows only what the test causes.
    take();
    return cm->callList.empty() ? nullptr : cm->callList.front();
  }
  // Answers the call and lets the far end acknowledge: established.
  void establish(const std::shared_ptr<sip::Call>& call, const QString& callId) {
    core::spawn(call->session->answer(cm->_answerOptions()), "answer");
    const QString ok = sentStartingWith("SIP/2.0 200");
    ASSERT_FALSE(ok.isEmpty());
    // Our side chose the To tag in its 200, so the ACK has to copy it to belong to the same
    // dialog.
    const auto to = QRegularExpression("\\r\\nTo: ([^\\r]*)").match(ok).captured(1);
    socket().fireData("ACK sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKack" + callId +
                      "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: " + to + "\r\nCall-ID: " + callId +
                      "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    take();
    ASSERT_TRUE(call->session->isEstablished()) << call->session->status();
  }
  // Places a call to a number; the record of it.
  std::shared_ptr<sip::Call> outgoing(const QString& number = QStringLiteral("2125550199")) {
    const auto placed = runInBackground(cm->call(Json{{"number", number.toStdString()}}));
    clock.flush();
    return cm->callList.empty() ? nullptr : cm->callList.front();
  }
  // Answers a re-INVITE of ours with 200 and an SDP answer, and acknowledges nothing more.
  void answerReinvite(const QString& reinvite, const QString& viaParams = QStringLiteral(";received=127.0.0.1")) {
    const auto r = parsed(reinvite);
    ASSERT_TRUE(r) << reinvite.toStdString();
    const QString body = engineSdp(QStringLiteral("answer"));
    socket().fireData(responseTo(r, 200, "Contact: <sip:far@192.0.2.1;transport=ws>\r\n", viaParams) +
                      "Content-Type: application/sdp\r\nContent-Length: " + QString::number(body.toUtf8().size()) +
                      "\r\n\r\n" + body);
  }
  int logCount(const QString& needle) const {
    int n = 0;
    for (const auto& l : sipLog())
      if (l.contains(needle)) ++n;
    return n;
  }

  // Order matters: members are destroyed in reverse, so the manager goes first, while the engine,
  // connectivity source, sockets and clock it uses still exist.
  kqtest::TempHome home;
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::vector<std::shared_ptr<FakeSocket>> sockets;
  std::vector<qint64> startTimes;
  kqtest::ScriptedEngine engine;
  sip::ManualConnectivitySource net;
  std::unique_ptr<sip::CallManager> cm;
};

}  // namespace kqtest
