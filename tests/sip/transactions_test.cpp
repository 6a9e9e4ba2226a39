// Transaction state machines and their timers, step by step on the virtual
// clock: every state and timer of the four kinds, transport errors, and the
// absorption of retransmitted requests.

#include "sip/transactions/transactions.h"

#include "core/time/virtual_clock.h"
#include "qstring_printer.h"
#include "sip/event_manager/events.h"
#include "sip/outgoing_request.h"
#include "sip/parser.h"
#include "sip/sip_message.h"
#include "sip_test_ua.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sip::TransactionState;
using S = TransactionState;

// Wait and Refuse are carried out by run() itself. The others go to the lambda of each test, and
// an op that the lambda does not handle changes nothing, though the step is still checked.
enum class Op { Send, Respond, Wait, Refuse, TransportError, Cancel, Reply, Retransmit, Ack, CancelRequest };

// One row of a timer table: an operation, then what must hold right after it. The tables fill it
// by position, so the field order matters.
struct Step {
  Op op;
  // Milliseconds for Wait, the status code for Respond and Reply, and 0 where the operation takes
  // no argument.
  int arg;
  S state;
  bool inBag;
  // What the sender's event bus saw during the step, and the start lines sent.
  QStringList events;
  QStringList sent;
};

// The index counts from 0 and the op is printed as its enumerator number. The second row of the
// first table reads "step 1 (op 2, arg 31999)", since Wait is the third enumerator.
std::string describe(const Step& s, size_t index) {
  return QStringLiteral("step %1 (op %2, arg %3)").arg(index).arg(static_cast<int>(s.op)).arg(s.arg).toStdString();
}

QStringList startLines(const QStringList& messages) {
  QStringList out;
  // A message without CRLF makes indexOf() return -1, and left(-1) keeps the whole text, so a
  // malformed message shows up in full in the failure output.
  for (const QString& m : messages) out << m.left(m.indexOf("\r\n"));
  return out;
}

class TransactionsTest : public ::testing::Test {
 protected:
  // Turns the three events a client transaction can raise into short strings, so that a step can
  // compare them as a list. Server transactions do not get these handlers; their tests append to
  // the same list from the reply callbacks.
  TransactionsTest() {
    handlers->on<sip::EventOnReceiveResponse>([this](const sip::EventOnReceiveResponse& e) {
      events << QStringLiteral("response %1").arg(e.response->status_code.value_or(-1));
    });
    handlers->on<sip::EventOnRequestTimeout>([this](const sip::EventOnRequestTimeout&) { events << "timeout"; });
    handlers->on<sip::EventOnTransportError>([this](const sip::EventOnTransportError&) { events << "transport error"; });
  }

  // Builds the answer as text and parses it, echoing the Via, From, Call-ID and CSeq of the
  // request. The headers are dereferenced unchecked, so the request must already have them; the
  // tests call this after send(). Codes above 100 add the To tag "remote1", which an ACK to a
  // failure must then repeat.
  std::shared_ptr<sip::IncomingResponse> responseTo(const sip::OutgoingRequest& r, int code) {
    const QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(sip::reasonPhrase(code).value_or("X")) +
                         "Via: " + *r.getHeader("via") + "\r\nTo: " + *r.getHeader("to") +
                         (code > 100 ? ";tag=remote1" : "") + "\r\nFrom: " + *r.getHeader("from") +
                         "\r\nCall-ID: " + r.call_id + "\r\nCSeq: " + *r.getHeader("cseq") + "\r\n\r\n";
    return std::dynamic_pointer_cast<sip::IncomingResponse>(sip::parser::parseMessage(text, nullptr));
  }

  // Called twice with the same arguments, it gives two separate objects with the same branch,
  // Call-ID and CSeq, which is how the tests make a retransmission. An ACK or CANCEL built with
  // the default branch likewise points at the INVITE built with it.
  std::shared_ptr<sip::IncomingRequest> incoming(const char* method, const char* branch = "z9hG4bKsrv1") {
    const QString text = QStringLiteral("%1 sip:alice@example.com SIP/2.0\r\n").arg(method) +
                         "Via: SIP/2.0/WSS p.invalid;branch=" + branch +
                         "\r\nFrom: <sip:bob@h>;tag=b1\r\nTo: <sip:alice@example.com>\r\nCall-ID: srv-1\r\nCSeq: 1 " +
                         method + "\r\n\r\n";
    auto r = std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, &ua));
    // Parsing from text involves no connection, so the transport is attached by hand.
    r->transport = ua.transport.get();
    return r;
  }

  // Compares addresses, not ids: another transaction filed under the same class name and id does
  // not count, and a lookup that finds nothing gives null, which never equals &t.
  bool inBag(const sip::TransactionBase& t) const {
    return ua.bag.getTransaction(t.className(), t.id).get() == &t;
  }

  // Runs the steps, checking state, bag membership, events and what was sent after each.
  void run(sip::TransactionBase& t, const std::vector<Step>& steps, const std::function<void(const Step&)>& act) {
    // The loop goes on after a failed check, so one wrong step can make later ones fail too. Read
    // the first reported step first.
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      // Cleared before the operation, so the expected list covers this step alone.
      events.clear();
      // Only Wait moves the clock, so all other steps take no time and consecutive waits add up.
      // Wait 0 still lets timers that are already due run. Refuse lasts for the rest of the table,
      // which is why each test opens the socket again before the next one.
      if (s.op == Op::Wait)
        clock.advance(std::chrono::milliseconds(s.arg));
      else if (s.op == Op::Refuse)
        ua.socket->open = false;
      else
        act(s);
      // Compared as strings so that a failure prints state names.
      EXPECT_EQ(toString(t.state), toString(s.state)) << describe(s, i);
      EXPECT_EQ(inBag(t), s.inBag) << describe(s, i);
      EXPECT_EQ(events, s.events) << describe(s, i);
      // takeSent() also empties the record of sent messages, so it has to be called on each step,
      // even one that expects nothing; otherwise the messages would be counted against a later
      // step.
      EXPECT_EQ(startLines(ua.takeSent()), s.sent) << describe(s, i);
    }
  }

  // The declaration order matters: scoped refers to clock, and ua is built after both and
  // destroyed before them, so the virtual clock is in place for the whole life of the user agent.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  kqtest::SipTestUa ua;
  // Initialised before the constructor body runs, which registers the handlers on it.
  std::shared_ptr<sip::EventManager> handlers = std::make_shared<sip::EventManager>();
  QStringList events;
};

const QString kReg = QStringLiteral("REGISTER sip:example.com SIP/2.0");
const QString kInv = QStringLiteral("INVITE sip:bob@example.com SIP/2.0");
const QString kAck = QStringLiteral("ACK sip:bob@example.com SIP/2.0");
const QString kCancel = QStringLiteral("CANCEL sip:bob@example.com SIP/2.0");

TEST_F(TransactionsTest, NonInviteClientTimerTable) {
  // Timer F is probed from both sides: 31999 ms leaves the transaction alone and 1 ms more ends it
  // at 32000. A 408 is expected as "timeout", not as "response 408", and a repeated 200 is
  // swallowed in Completed. The 40000 ms waits run past 32 s to prove that no leftover timer fires
  // after the end.
  const std::vector<std::vector<Step>> tables = {
      // Timer F ends a request that got no answer, in Trying or in Proceeding.
      {{Op::Send, 0, S::TRYING, true, {}, {kReg}},
       {Op::Wait, 31999, S::TRYING, true, {}, {}},
       {Op::Wait, 1, S::TERMINATED, false, {"timeout"}, {}}},
      {{Op::Send, 0, S::TRYING, true, {}, {kReg}},
       {Op::Respond, 100, S::PROCEEDING, true, {"response 100"}, {}},
       {Op::Respond, 180, S::PROCEEDING, true, {"response 180"}, {}},
       {Op::Wait, 32000, S::TERMINATED, false, {"timeout"}, {}}},
      // A final answer: Completed, then timer K (0 ms) at the next turn; F never fires.
      {{Op::Send, 0, S::TRYING, true, {}, {kReg}},
       {Op::Respond, 200, S::COMPLETED, true, {"response 200"}, {}},
       {Op::Respond, 200, S::COMPLETED, true, {}, {}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}},
       {Op::Wait, 40000, S::TERMINATED, false, {}, {}}},
      {{Op::Send, 0, S::TRYING, true, {}, {kReg}},
       {Op::Respond, 100, S::PROCEEDING, true, {"response 100"}, {}},
       {Op::Respond, 408, S::COMPLETED, true, {"timeout"}, {}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}}},
      // Transport errors: a refused send, and a loss while waiting.
      {{Op::Refuse, 0, S::TRYING, true, {}, {}},
       {Op::Send, 0, S::TERMINATED, false, {"transport error"}, {}},
       {Op::Wait, 40000, S::TERMINATED, false, {}, {}}},
      {{Op::Send, 0, S::TRYING, true, {}, {kReg}},
       {Op::Respond, 100, S::PROCEEDING, true, {"response 100"}, {}},
       {Op::TransportError, 0, S::TERMINATED, false, {"transport error"}, {}},
       {Op::Wait, 40000, S::TERMINATED, false, {}, {}}},
  };
  for (const auto& steps : tables) {
    // A previous table may have closed the socket with Refuse.
    ua.socket->open = true;
    auto request = std::make_shared<sip::OutgoingRequest>(sip::SipMethod::REGISTER,
                                                          sip::URI::parse("sip:example.com"), ua);
    // create() already files the transaction in the bag: the table that starts with Refuse expects
    // it there, in Trying, before anything was sent.
    auto t = sip::NonInviteClientTransaction::create(&ua, ua.transport.get(), request, handlers);
    run(*t, steps, [&](const Step& s) {
      if (s.op == Op::Send) t->send();
      if (s.op == Op::Respond) t->receiveResponse(s.arg, responseTo(*request, s.arg));
      if (s.op == Op::TransportError) t->onTransportError();
    });
  }
}

TEST_F(TransactionsTest, InviteClientTimerTable) {
  // A new INVITE client transaction is expected in TRYING and reaches CALLING through send(), as
  // the Refuse table shows. In Proceeding 64000 ms, twice timer B, change nothing. The same
  // transport loss is reported as an event in Calling but ends an Accepted transaction silently,
  // because the 2xx has already been passed up.
  const std::vector<std::vector<Step>> tables = {
      // Timer B ends an INVITE only while Calling.
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Wait, 31999, S::CALLING, true, {}, {}},
       {Op::Wait, 1, S::TERMINATED, false, {"timeout"}, {}}},
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Respond, 180, S::PROCEEDING, true, {"response 180"}, {}},
       {Op::Respond, 183, S::PROCEEDING, true, {"response 183"}, {}},
       {Op::Wait, 64000, S::PROCEEDING, true, {}, {}},
       {Op::Cancel, 0, S::PROCEEDING, true, {}, {kCancel}}},
      // A 2xx: Accepted, every retransmitted 2xx passed up, no ACK, timer M at 32 s.
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Respond, 200, S::ACCEPTED, true, {"response 200"}, {}},
       {Op::Respond, 200, S::ACCEPTED, true, {"response 200"}, {}},
       {Op::Respond, 180, S::ACCEPTED, true, {}, {}},
       {Op::Cancel, 0, S::ACCEPTED, true, {}, {}},
       {Op::Wait, 31999, S::ACCEPTED, true, {}, {}},
       {Op::TransportError, 0, S::TERMINATED, false, {}, {}}},
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Respond, 100, S::PROCEEDING, true, {"response 100"}, {}},
       {Op::Respond, 200, S::ACCEPTED, true, {"response 200"}, {}},
       {Op::Wait, 32000, S::TERMINATED, false, {}, {}}},
      // A failure: Completed with an ACK, a retransmission only ACKed again, timer D at 0 ms.
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Respond, 486, S::COMPLETED, true, {"response 486"}, {kAck}},
       {Op::Respond, 486, S::COMPLETED, true, {}, {kAck}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}},
       {Op::Wait, 40000, S::TERMINATED, false, {}, {}}},
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Respond, 180, S::PROCEEDING, true, {"response 180"}, {}},
       {Op::Respond, 408, S::COMPLETED, true, {"timeout"}, {kAck}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}}},
      // Cancel does nothing before a provisional answer; transport errors.
      {{Op::Send, 0, S::CALLING, true, {}, {kInv}},
       {Op::Cancel, 0, S::CALLING, true, {}, {}},
       {Op::TransportError, 0, S::TERMINATED, false, {"transport error"}, {}},
       {Op::Wait, 40000, S::TERMINATED, false, {}, {}}},
      {{Op::Refuse, 0, S::TRYING, true, {}, {}},
       {Op::Send, 0, S::TERMINATED, false, {"transport error"}, {}}},
  };
  for (const auto& steps : tables) {
    ua.socket->open = true;
    auto request = std::make_shared<sip::InitialOutgoingInviteRequest>(sip::URI::parse("sip:bob@example.com"), ua);
    auto t = sip::InviteClientTransaction::create(&ua, ua.transport.get(), request, handlers);
    // Creating the transaction also links it into the request; the raw pointer must be this very
    // object.
    EXPECT_EQ(request->transaction, t.get());
    run(*t, steps, [&](const Step& s) {
      if (s.op == Op::Send) t->send();
      if (s.op == Op::Respond) t->receiveResponse(s.arg, responseTo(*request, s.arg));
      if (s.op == Op::TransportError) t->onTransportError();
      // Cancelling goes through the request, yet the state of the transaction decides the outcome:
      // a CANCEL is sent in Proceeding, nothing in Calling or Accepted.
      if (s.op == Op::Cancel) request->cancel(QString("SIP;cause=487"));
    });
  }
}

TEST_F(TransactionsTest, AckAndCancelOfAnInviteKeepItsBranchAndDialog) {
  sip::OutgoingRequestParams params;
  // A route set makes the Route header part of the check: the CANCEL and the ACK must carry the
  // same one as the INVITE.
  params.route_set = QStringList{"<sip:edge.example.com;lr>"};
  auto request =
      std::make_shared<sip::InitialOutgoingInviteRequest>(sip::URI::parse("sip:bob@example.com"), ua, params);
  auto t = sip::InviteClientTransaction::create(&ua, ua.transport.get(), request, handlers);
  EXPECT_TRUE(t->id.startsWith("z9hG4bK"));
  EXPECT_TRUE(t->id.endsWith("0000000"));
  t->send();
  // The provisional answer has to come before cancel(), since a CANCEL is sent at once only in
  // Proceeding.
  t->receiveResponse(180, responseTo(*request, 180));
  request->cancel(QString("SIP;cause=487;text=\"gone\""));
  t->receiveResponse(487, responseTo(*request, 487));
  const QStringList sent = ua.takeSent();
  // ASSERT, because the lines below index the list. The three messages are the INVITE, the CANCEL
  // and the ACK to the 487, in that order.
  ASSERT_EQ(sent.size(), 3);
  const QString via = "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;branch=" + t->id + "\r\n";
  // Shared by all three messages. The comparison is on raw text, so the order Route, Via,
  // Max-Forwards is checked as well as the values, and the branch in the Via must be the
  // transaction id.
  const QString head = "Route: <sip:edge.example.com;lr>\r\n" + via + "Max-Forwards: 69\r\n";
  // Stops after the CSeq number, because the method that follows differs: CANCEL and ACK reuse the
  // number of the INVITE under their own names.
  const QString dialog = "From: " + *request->getHeader("from") + "\r\nCall-ID: " + request->call_id +
                         "\r\nCSeq: " + QString::number(request->cseq);
  EXPECT_TRUE(sent[0].startsWith(kInv + "\r\n" + head)) << sent[0].toStdString();
  // The To has no tag although the 180 brought one: a CANCEL repeats the To of the INVITE as it
  // was sent.
  EXPECT_TRUE(sent[1].startsWith(kCancel + "\r\n" + head + "To: <sip:bob@example.com>\r\n" + dialog +
                                 " CANCEL\r\nReason: SIP;cause=487;text=\"gone\"\r\n"))
      << sent[1].toStdString();
  // Unlike the CANCEL, the ACK takes its To from the failure response, so "remote1" must appear.
  EXPECT_TRUE(sent[2].startsWith(kAck + "\r\n" + head + "To: <sip:bob@example.com>;tag=remote1\r\n" + dialog +
                                 " ACK\r\n"))
      << sent[2].toStdString();
}

TEST_F(TransactionsTest, NonInviteServerTimerTable) {
  const QString ok = QStringLiteral("SIP/2.0 200 OK");
  const QString trying = QStringLiteral("SIP/2.0 100 Trying");
  // "success" and "failure" come from the reply callbacks, "not absorbed" from the lambda below. A
  // 180 in Trying is dropped without a callback, as is a second final answer in Completed. A
  // retransmitted request gets the last response again, and once the transaction has left the bag
  // it is no longer absorbed. The 100 that leaves Trying triggers no callback, while one sent from
  // Proceeding does.
  const std::vector<std::vector<Step>> tables = {
      {{Op::Retransmit, 0, S::TRYING, true, {}, {}},
       {Op::Reply, 180, S::TRYING, true, {}, {}},
       {Op::Reply, 200, S::COMPLETED, true, {"success"}, {ok}},
       {Op::Retransmit, 0, S::COMPLETED, true, {}, {ok}},
       {Op::Reply, 404, S::COMPLETED, true, {}, {}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}},
       {Op::Retransmit, 0, S::TERMINATED, false, {"not absorbed"}, {}}},
      {{Op::Reply, 100, S::PROCEEDING, true, {}, {trying}},
       {Op::Retransmit, 0, S::PROCEEDING, true, {}, {trying}},
       {Op::Reply, 100, S::PROCEEDING, true, {"success"}, {trying}},
       {Op::Reply, 486, S::COMPLETED, true, {"success"}, {"SIP/2.0 486 Busy Here"}},
       {Op::Wait, 0, S::TERMINATED, false, {}, {}}},
      {{Op::Refuse, 0, S::TRYING, true, {}, {}},
       {Op::Reply, 200, S::TERMINATED, false, {"failure"}, {}},
       {Op::TransportError, 0, S::TERMINATED, false, {}, {}},
       {Op::Wait, 1000, S::TERMINATED, false, {}, {}}},
  };
  for (const auto& steps : tables) {
    ua.socket->open = true;
    auto request = incoming("MESSAGE");
    auto t = sip::NonInviteServerTransaction::create(&ua, ua.transport.get(), request);
    EXPECT_EQ(t->id, QString("z9hG4bKsrv1"));
    run(*t, steps, [&](const Step& s) {
      if (s.op == Op::Reply)
        request->reply(s.arg, std::nullopt, {}, std::nullopt, [this] { events << "success"; },
                       [this] { events << "failure"; });
      // A newly parsed copy is passed, not the original object, so the match has to come from the
      // message fields.
      if (s.op == Op::Retransmit && !sip::checkTransaction(ua.bag, *incoming("MESSAGE"))) events << "not absorbed";
      if (s.op == Op::TransportError) t->onTransportError();
    });
  }
}

TEST_F(TransactionsTest, InviteServerTimerTable) {
  const QString trying = QStringLiteral("SIP/2.0 100 Trying");
  const QString ringing = QStringLiteral("SIP/2.0 180 Ringing");
  const QString ok = QStringLiteral("SIP/2.0 200 OK");
  const QString busy = QStringLiteral("SIP/2.0 486 Busy Here");
  // The 60 s period is not shifted by a retransmission: the 180 repeats at 59999 + 1 ms, a
  // retransmitted INVITE is answered at the same instant, and the next repeat is due 60000 ms
  // later. Timer H counts from the failure response, not from the ACK: 1000 + 0 + 30999 + 1 =
  // 32000 ms. In Accepted an ACK is not absorbed, because it belongs to the session; a repeated
  // INVITE is absorbed without an answer.
  const std::vector<std::vector<Step>> tables = {
      // Ringing repeats every 60 s until the final answer; a 2xx is Accepted until timer L.
      {{Op::Retransmit, 0, S::PROCEEDING, true, {}, {trying}},
       {Op::Reply, 180, S::PROCEEDING, true, {}, {ringing}},
       {Op::Wait, 59999, S::PROCEEDING, true, {}, {}},
       {Op::Wait, 1, S::PROCEEDING, true, {}, {ringing}},
       {Op::Retransmit, 0, S::PROCEEDING, true, {}, {ringing}},
       {Op::Wait, 60000, S::PROCEEDING, true, {}, {ringing}},
       {Op::Reply, 200, S::ACCEPTED, true, {"success"}, {ok}},
       {Op::Reply, 200, S::ACCEPTED, true, {"success"}, {ok}},
       {Op::Retransmit, 0, S::ACCEPTED, true, {}, {}},
       {Op::Ack, 0, S::ACCEPTED, true, {"not absorbed"}, {}},
       {Op::Reply, 486, S::ACCEPTED, true, {}, {}},
       {Op::Wait, 31999, S::ACCEPTED, true, {}, {}},
       {Op::Wait, 1, S::TERMINATED, false, {}, {}},
       {Op::Wait, 120000, S::TERMINATED, false, {}, {}}},
      // A failure: Completed; its ACK confirms and is absorbed; timer I ends it, timer H removes it.
      {{Op::Reply, 180, S::PROCEEDING, true, {}, {ringing}},
       {Op::Reply, 486, S::COMPLETED, true, {"success"}, {busy}},
       {Op::Wait, 1000, S::COMPLETED, true, {}, {}},
       {Op::Ack, 0, S::CONFIRMED, true, {}, {}},
       {Op::Wait, 0, S::TERMINATED, true, {}, {}},
       {Op::Wait, 30999, S::TERMINATED, true, {}, {}},
       {Op::Wait, 1, S::TERMINATED, false, {}, {}}},
      // No ACK: timer H at 32 s.
      {{Op::Reply, 603, S::COMPLETED, true, {"success"}, {"SIP/2.0 603 Decline"}},
       {Op::Retransmit, 0, S::COMPLETED, true, {}, {}},
       {Op::Wait, 31999, S::COMPLETED, true, {}, {}},
       {Op::Wait, 1, S::TERMINATED, false, {}, {}}},
      // CANCEL of a ringing INVITE: 200 to the CANCEL, passed on to the session.
      {{Op::Reply, 180, S::PROCEEDING, true, {}, {ringing}},
       {Op::CancelRequest, 0, S::PROCEEDING, true, {"not absorbed"}, {ok}},
       {Op::Reply, 487, S::COMPLETED, true, {"success"}, {"SIP/2.0 487 Request Terminated"}},
       {Op::CancelRequest, 0, S::COMPLETED, true, {}, {ok}}},
      // Transport errors end it once, with its resend timer.
      {{Op::Reply, 180, S::PROCEEDING, true, {}, {ringing}},
       {Op::TransportError, 0, S::TERMINATED, false, {}, {}},
       {Op::TransportError, 0, S::TERMINATED, false, {}, {}},
       {Op::Wait, 120000, S::TERMINATED, false, {}, {}}},
      {{Op::Refuse, 0, S::PROCEEDING, true, {}, {}},
       {Op::Reply, 486, S::TERMINATED, false, {"failure"}, {}}},
  };
  for (const auto& steps : tables) {
    ua.socket->open = true;
    // The tables share one branch. The CANCEL table ends with its transaction still in the bag, so
    // the next table passes only if the bag returns the new transaction for that key.
    auto request = incoming("INVITE");
    // incoming() writes no To tag, so the local one is set by hand.
    request->to_tag = QStringLiteral("local1");
    auto t = sip::InviteServerTransaction::create(&ua, ua.transport.get(), request);
    // create() itself sends the 100, before any step. Taking it here also keeps it out of the
    // first step's list.
    EXPECT_EQ(startLines(ua.takeSent()), QStringList{trying});
    run(*t, steps, [&](const Step& s) {
      if (s.op == Op::Reply)
        request->reply(s.arg, std::nullopt, {}, std::nullopt, [this] { events << "success"; },
                       [this] { events << "failure"; });
      if (s.op == Op::Retransmit && !sip::checkTransaction(ua.bag, *incoming("INVITE"))) events << "not absorbed";
      if (s.op == Op::Ack && !sip::checkTransaction(ua.bag, *incoming("ACK"))) events << "not absorbed";
      // In Proceeding a CANCEL is answered with 200 and still returned as not absorbed, so that
      // the session can reply 487. In Completed the 200 is all that happens.
      if (s.op == Op::CancelRequest && !sip::checkTransaction(ua.bag, *incoming("CANCEL"))) events << "not absorbed";
      if (s.op == Op::TransportError) t->onTransportError();
    });
  }
}

// Absorbed means that the caller has nothing left to do. A CANCEL without a match is answered 481
// on the spot and so counts as absorbed; the others are left to the caller with nothing sent.
TEST_F(TransactionsTest, RequestsNoTransactionKnows) {
  struct Case {
    const char* method;
    bool absorbed;
    QStringList sent;
  };
  const Case cases[] = {
      {"INVITE", false, {}},
      {"ACK", false, {}},
      {"CANCEL", true, {"SIP/2.0 481 Call/Transaction Does Not Exist"}},
      {"BYE", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sip::checkTransaction(ua.bag, *incoming(c.method, "z9hG4bKunknown")), c.absorbed) << c.method;
    EXPECT_EQ(startLines(ua.takeSent()), c.sent) << c.method;
  }
}

// A branch without the magic cookie, or of the cookie alone, says nothing
// unique: such requests are matched by the RFC 2543 rules (RFC 3261 17.2.3).
TEST_F(TransactionsTest, RequestsWithoutAnRfc3261BranchMatchByTheirFields) {
  for (const char* branch : {"z9hG4bK", "1234abcd"}) {
    auto invite = incoming("INVITE", branch);
    const auto t = sip::InviteServerTransaction::create(&ua, ua.transport.get(), invite);
    // Drops the 100 Trying that create() sent.
    ua.takeSent();
    // The bare branch must not become the key, or unrelated requests that share it would be taken
    // for one another.
    EXPECT_NE(t->id, QString(branch)) << branch;
    // The same request again is a retransmission, its ACK and CANCEL meet it.
    EXPECT_TRUE(sip::checkTransaction(ua.bag, *incoming("INVITE", branch))) << branch;
    // The key has to leave out the method in the CSeq, since an ACK and a CANCEL carry their own
    // there but must still lead to the INVITE.
    EXPECT_EQ(incoming("ACK", branch)->transactionId(), t->id) << branch;
    EXPECT_EQ(incoming("CANCEL", branch)->transactionId(), t->id) << branch;
    // Another request with the same bare branch is not.
    auto other = incoming("INVITE", branch);
    // Changed after parsing, so transactionId() has to work from the current field, and the CSeq
    // number alone is enough to tell two requests apart.
    other->cseq = 2;
    EXPECT_NE(other->transactionId(), t->id) << branch;
    EXPECT_FALSE(sip::checkTransaction(ua.bag, *other)) << branch;
    // The next branch starts with an empty bag and no sent messages left over.
    ua.bag.removeAll();
    ua.takeSent();
  }
  // An RFC 3261 branch is the key as it stands.
  EXPECT_EQ(incoming("INVITE", "z9hG4bKabc")->transactionId(), QString("z9hG4bKabc"));
}

TEST_F(TransactionsTest, BagKeysByKindAndBranch) {
  auto invite = incoming("INVITE", "z9hG4bKsame");
  auto message = incoming("MESSAGE", "z9hG4bKsame");
  auto a = sip::InviteServerTransaction::create(&ua, ua.transport.get(), invite);
  auto b = sip::NonInviteServerTransaction::create(&ua, ua.transport.get(), message);
  // Two entries under one branch: the class name is part of the key, so neither replaced the
  // other.
  EXPECT_EQ(ua.bag.size(), 2);
  EXPECT_EQ(ua.bag.getTransaction("InviteServerTransaction", "z9hG4bKsame"), a);
  EXPECT_EQ(ua.bag.getTransaction("NonInviteServerTransaction", "z9hG4bKsame"), b);
  EXPECT_EQ(ua.bag.getAll("InviteServerTransaction").size(), 1u);
  EXPECT_TRUE(ua.bag.getAll("InviteClientTransaction").empty());

  // After a loss every transaction leaves the bag; client ones without a 2xx report it.
  auto reg = std::make_shared<sip::OutgoingRequest>(sip::SipMethod::REGISTER, sip::URI::parse("sip:example.com"), ua);
  auto c = sip::NonInviteClientTransaction::create(&ua, ua.transport.get(), reg, handlers);
  auto inv = std::make_shared<sip::InitialOutgoingInviteRequest>(sip::URI::parse("sip:bob@example.com"), ua);
  auto d = sip::InviteClientTransaction::create(&ua, ua.transport.get(), inv, handlers);
  auto inv2 = std::make_shared<sip::InitialOutgoingInviteRequest>(sip::URI::parse("sip:bob@example.com"), ua);
  auto e = sip::InviteClientTransaction::create(&ua, ua.transport.get(), inv2, handlers);
  c->send();
  d->send();
  e->send();
  // Moves e to Accepted, the one client state in this test where a loss is not reported.
  e->receiveResponse(200, responseTo(*inv2, 200));
  events.clear();
  // removeAll() hands back what it took out, so the loop does not walk the bag itself while the
  // transactions end.
  for (const auto& t : ua.bag.removeAll()) t->onTransportError();
  EXPECT_EQ(ua.bag.size(), 0);
  // Five transactions are lost but only c and d report it: a and b are server ones, and e already
  // has its 2xx.
  EXPECT_EQ(events, (QStringList{"transport error", "transport error"}));
  // The local shared pointers keep the transactions alive after the bag let go of them. The list
  // type is spelled out because the elements point to different classes.
  for (const auto* t : std::initializer_list<const sip::TransactionBase*>{a.get(), b.get(), c.get(), d.get(), e.get()})
    EXPECT_EQ(toString(t->state), toString(S::TERMINATED));
}

TEST_F(TransactionsTest, StateChangesAreAnnounced) {
  auto request = std::make_shared<sip::InitialOutgoingInviteRequest>(sip::URI::parse("sip:bob@example.com"), ua);
  auto t = sip::InviteClientTransaction::create(&ua, ua.transport.get(), request, handlers);
  QStringList seen;
  // The handler reads t->state rather than the event, so the new state must be set before the
  // event is raised. Capturing t by reference also keeps the transaction from owning itself
  // through its own handler.
  t->on<sip::EventStateChanged>([&](const sip::EventStateChanged&) { seen << toString(t->state); });
  t->send();
  t->receiveResponse(180, responseTo(*request, 180));
  t->receiveResponse(486, responseTo(*request, 486));
  // Runs timer D, which is 0 ms but fires only when the clock turns; without this the last state
  // would be missing.
  clock.flush();
  EXPECT_EQ(seen, (QStringList{"TransactionState.CALLING", "TransactionState.PROCEEDING",
                               "TransactionState.COMPLETED", "TransactionState.TERMINATED"}));
}

}  // namespace
