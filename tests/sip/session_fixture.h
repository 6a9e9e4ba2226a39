/*
 * Drives a real user agent from both ends without a network: a test plays the local user through
 * dial() and answer(), and the far end by feeding built SIP text into the fake socket. make() must
 * run first, since SetUp() only prepares the recorder and leaves the agent unmade. What the agent
 * sends collects in the socket until take() empties it, and session events collect as short
 * strings until takeEvents() does, so each call shows just what happened since the last. The
 * incoming helpers share the Call-ID, the branch counter and the last INVITE, which ties ring(),
 * answer() and inDialog() to one call.
 */
#pragma once
// The call-session fixture: a user agent on the virtual clock over a fake
// socket and a scripted engine, with helpers that build the far end's requests
// and responses and record the session's events.

#include "sip/rtc_session.h"

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "rtc_session_support.h"
#include "sip/exceptions.h"
#include "sip/parser.h"
#include "sip/sdp.h"
#include "sip/sip_message.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "transports/fake_socket.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// Internal linkage: each test file gets its own copy of the helpers.
namespace {


using namespace std::chrono_literals;

const QString kFarContact = QStringLiteral("Contact: <sip:far@192.0.2.5:5060;transport=ws>\r\n");

// The argument replaces the whole media part, so it has to start with an m line and end each line
// with CRLF.
QString farSdp(const QString& media = QStringLiteral("m=audio 30000 RTP/AVP 0\r\na=sendrecv\r\n")) {
  return QStringLiteral("v=0\r\no=far 1 1 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\n") + media;
}

// Null when the text does not parse to a request, so a response passed here gives null as well.
std::shared_ptr<sip::IncomingRequest> parseSent(const QString& text) {
  return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, nullptr));
}

// Without a CRLF indexOf gives -1, and left() then returns the whole text. The attribute keeps
// test files that do not use their own copy of the helper free of warnings.
[[maybe_unused]] QString statusLine(const QString& message) { return message.left(message.indexOf("\r\n")); }
[[maybe_unused]] QString firstLine(const QString& message) { return statusLine(message); }

[[maybe_unused]] QString headerOf(const QString& message, const QString& name) {
  const QRegularExpression re("^" + QRegularExpression::escape(name) + ":\\s*(.*)$",
                              QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  // The CRs go first because "$" matches before a line feed, and the captured value would
  // otherwise end in a CR.
  const auto m = re.match(QString(message).remove('\r'));
  return m.hasMatch() ? m.captured(1) : QString();
}

// Needs a message with the blank line that ends its headers; the 4 skips that CRLF pair.
[[maybe_unused]] QString bodyOf(const QString& message) { return message.mid(message.indexOf("\r\n\r\n") + 4); }

class SessionTest : public ::testing::Test {
 protected:
  void make(std::function<void(sip::config::Given&)> adjust = {}) {
    sip::config::Given g;
    g.sockets = sip::SocketList{socket};
    g.uri = "sip:alice@example.com";
    g.password = "secret";
    g.register_ = false;
    g.transport_type = sip::TransportType::WS;
    g.ice_gathering_timeout = 2000;
    // Runs after the defaults are set, so a test can override any of them, and before the agent is
    // built from them.
    if (adjust) adjust(g);
    ua = std::make_unique<sip::UA>(g);
    ua->setWebRtcEngine(&engine);
    ua->on<sip::EventNewRTCSession>([this](const sip::EventNewRTCSession& e) {
      events << "new " + e.originator;
      // Calls made by dial() already carry the recorder in their options; adding it here for them
      // too would record each event twice.
      if (e.originator == "remote") {
        incoming = e.session;
        e.session->addAllEventHandlers(*recorder);
      }
    });
    ua->start();
    socket->fireOpen();
    // Drops whatever was sent on connecting, so a test's first take() starts with its own
    // messages.
    take();
  }
  void SetUp() override {
    recorder->on<sip::EventCallProgress>([this](const sip::EventCallProgress& e) {
      events << "progress " + e.originator + " " + (e.cause.status_code ? QString::number(*e.cause.status_code) : "none") +
                    " " + (e.cause.cause.isEmpty() ? "none" : e.cause.cause);
    });
    recorder->on<sip::EventCallAccepted>([this](const sip::EventCallAccepted& e) { events << "accepted " + e.originator; });
    recorder->on<sip::EventCallConfirmed>([this](const sip::EventCallConfirmed& e) { events << "confirmed " + e.originator; });
    recorder->on<sip::EventCallFailed>([this](const sip::EventCallFailed& e) {
      events << "failed " + e.originator + " " + e.cause.toString();
      // Checked inside the handler: the session must already be terminated when the event is
      // raised, not some time later.
      EXPECT_EQ(e.session->status(), sip::RTCSession::STATUS_TERMINATED);
    });
    recorder->on<sip::EventCallEnded>([this](const sip::EventCallEnded& e) {
      events << "ended " + e.originator + " " + e.cause.toString();
    });
    recorder->on<sip::EventSending>([this](const sip::EventSending&) { events << "sending"; });
  }
  QStringList take() {
    QStringList out = socket->sent;
    socket->sent.clear();
    return out;
  }
  QStringList lines(const QStringList& messages) {
    QStringList out;
    for (const auto& m : messages) out << firstLine(m);
    return out;
  }
  QStringList takeEvents() { return std::exchange(events, {}); }

  std::shared_ptr<sip::RTCSession> dial(const QString& number = "1001", sip::CallOptions options = {}) {
    // The recorder and the audio-only constraints replace whatever the caller put into these two
    // options; the others pass through.
    options.eventHandlers = recorder;
    options.mediaConstraints = Json{{"audio", true}, {"video", false}};
    return ua->call(Json{{"number", number.toStdString()}}, options);
  }
  // A response of the far end to a request we sent.
  QString response(const QString& request, int code, const QString& toTag = "far1", const QString& body = {},
                   const QString& extra = {}, bool contact = true) {
    const auto r = parseSent(request);
    EXPECT_TRUE(r) << request.toStdString();
    QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(sip::reasonPhrase(code).value_or("Unknown"));
    text += "Via: " + r->getHeaders("via").value(0) + ";received=127.0.0.1\r\n";
    // The tag is added only when the request has none, as in a first INVITE. A request within the
    // dialog already carries it, and a second tag would spoil the header. An empty toTag gives a
    // response without one.
    text += "To: " + *r->getHeader("to") + (r->to_tag || toTag.isEmpty() ? "" : ";tag=" + toTag) + "\r\n";
    text += "From: " + *r->getHeader("from") + "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
            "\r\n" + (contact ? kFarContact : QString()) + extra;
    if (!body.isEmpty()) text += "Content-Type: application/sdp\r\n";
    // Counts UTF-8 bytes, not characters, as Content-Length requires.
    text += "Content-Length: " + QString::number(body.toUtf8().size()) + "\r\n\r\n" + body;
    return text;
  }
  QString inviteSent() {
    // Empties the socket, so messages sent alongside the INVITE are gone afterwards.
    for (const auto& m : take())
      if (m.startsWith("INVITE ")) return m;
    ADD_FAILURE() << "no INVITE sent";
    return {};
  }
  // An INVITE of the far end to us.
  QString invite(const QString& body = farSdp(), const QString& extra = {},
                 const QString& contentType = "application/sdp", bool contact = true) {
    // The counter makes every INVITE a new transaction, but the Call-ID, From tag and CSeq stay
    // the same; a test that wants a separate call has to change callId_ first.
    QString text = "INVITE sip:alice@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKin" +
                   QString::number(++branch_) + "\r\nFrom: <sip:bob@example.com>;tag=from1\r\n"
                   "To: <sip:alice@example.com>\r\nCall-ID: " + callId_ + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                   (contact ? QString("Contact: <sip:bob@192.0.2.1;transport=ws>\r\n") : QString()) + extra;
    if (!body.isEmpty()) text += "Content-Type: " + contentType + "\r\n";
    text += "Content-Length: " + QString::number(body.toUtf8().size()) + "\r\n\r\n" + body;
    lastInvite_ = text;
    return text;
  }
  // An in-dialog request of the far end, for the call our last 2xx or 1xx set up.
  QString inDialog(const QString& method, int cseq, const QString& toTag, const QString& body = {},
                   const QString& extra = {}) {
    // A CANCEL is matched to its INVITE by the branch, so it reuses the one from the last
    // invite(). Other methods get a new branch.
    const QString branch = method == "CANCEL" ? lastInviteBranch() : "z9hG4bKdlg" + QString::number(++branch_);
    QString text = method + " sip:" + *ua->contact().uri->user + "@" + ua->configuration().via_host +
                   ";transport=ws SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=" + branch +
                   "\r\nFrom: <sip:bob@example.com>;tag=from1\r\nTo: <sip:alice@example.com>" +
                   (toTag.isEmpty() ? "" : ";tag=" + toTag) + "\r\nCall-ID: " + callId_ + "\r\nCSeq: " +
                   QString::number(cseq) + " " + method +
                   "\r\nMax-Forwards: 70\r\n" + extra;
    text += "Content-Length: " + QString::number(body.toUtf8().size()) + "\r\n\r\n" + body;
    return text;
  }
  QString lastInviteBranch() const {
    return QRegularExpression("branch=(\\S+)\r\n").match(lastInvite_).captured(1);
  }
  static QString toTagOf(const QString& response) {
    return QRegularExpression(";tag=([^;\\r\\n>]+)").match(headerOf(response, "To")).captured(1);
  }
  // An incoming call ringing here: the 180 sent, and its To tag.
  QString ring(const QString& body = farSdp(), const QString& extra = {}) {
    socket->fireData(invite(body, extra));
    const QStringList sent = take();
    EXPECT_EQ(lines(sent), (QStringList{"SIP/2.0 100 Trying", "SIP/2.0 180 Ringing"}));
    // value() gives an empty string if the 180 is missing, so the failed check above is reported
    // without an out-of-range access.
    return toTagOf(sent.value(1));
  }
  // Answers the ringing call; the 200 sent.
  QString answer(sip::AnswerOptions options = {}) {
    options.mediaConstraints = Json{{"audio", true}, {"video", false}};
    // Needs the session that ring() brought in. The 200 is expected without the clock being
    // advanced.
    core::spawn(incoming->answer(options), "answer");
    const QStringList sent = take();
    EXPECT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
    return sent.value(0);
  }

  // The application log of the sessions' "RTCSession: " lines goes to Documents.
  kqtest::TempHome home;
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<kqtest::FakeSocket> socket = std::make_shared<kqtest::FakeSocket>("wss://sip.example.com/ws");
  // The agent gets a plain pointer to this, so it has to be declared before ua: members are
  // destroyed in reverse order, and the engine then outlives the agent.
  kqtest::ScriptedEngine engine;
  std::unique_ptr<sip::UA> ua;
  std::shared_ptr<sip::EventManager> recorder = std::make_shared<sip::EventManager>();
  std::shared_ptr<sip::RTCSession> incoming;
  QStringList events;
  int branch_ = 0;
  QString callId_ = "in-call-1";
  QString lastInvite_;
};

}  // namespace
