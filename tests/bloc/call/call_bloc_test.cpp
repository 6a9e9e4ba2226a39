// The call state machine over the real call manager, on the virtual clock with a fake
// SIP socket and a scripted media engine: the routine that turns session events into
// states, the handlers' table, the guards and messages of the user's requests, the
// call record after confirmation and the end of a call.

#include "bloc/call/call_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/call/call_app_bridge.h"

#include "../../sip/qstring_printer.h"
#include "../../sip/rtc_session_support.h"
#include "../../sip/transports/fake_socket.h"
#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "sip/connectivity_source.h"
#include "sip/parser.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace bloc;
using namespace std::chrono_literals;
using sip::CallStateEnum;

// The cast gives null when the text does not parse to a request, a response for example, so
// callers check the result or the first word of the text beforehand.
std::shared_ptr<sip::IncomingRequest> parsed(const QString& text) {
  return std::dynamic_pointer_cast<sip::IncomingRequest>(sip::parser::parseMessage(text, nullptr));
}

// The last name is the same for each contact made here, which is why a search that finds "Ada"
// expects "Ada Lovelace".
entities::Contact contact(const QString& id, const QString& first, const QString& number) {
  entities::Contact c;
  c.id = id;
  c.firstName = first;
  c.lastName = QStringLiteral("Lovelace");
  c.phoneNumbers = {number};
  c.entity = QStringLiteral("Contact");
  return c;
}

// Joins a real call manager to a fake socket, a scripted media engine and ports that record what
// the machine asks for. SetUp() fills the ports but builds no machine: a test first replaces the
// ports it needs and then calls make() or startRegistered(). A test that changes a port later
// drops the machine and makes a new one. Values the port lambdas read from the fixture, such as
// settings or onDialpad, can be changed at any time.
class CallBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::UserLocaleProvider::setCurrent(&locale);
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    // Keeps each socket the manager asks for, so the size of the list tells how often a connection
    // was set up and its last entry is the one in use.
    cm->socketFactory = [this](const sip::CallManagerConfig&) {
      sockets.push_back(std::make_shared<kqtest::FakeSocket>("wss://sip.example.com/ws"));
      return sockets.back();
    };
    cm->setWebRtcEngine(&engine);
    cm->setConnectivity(&net);
    cm->iceServers = Json::array();
    // Collects the names of the events published on the manager's stream, apart from the states of
    // the machine, which make() collects.
    QObject::connect(&cm->callEvents(), &sip::CallEventStream::published, &context, [this](const CallEventPtr& e) {
      streamed << callEventName(*e);
    });
    ports.sipEndpoint = QStringLiteral("wss://sip.example.com/ws");
    user.id = QStringLiteral("u-1");
    user.extension = QStringLiteral("1001");
    user.firstName = QStringLiteral("Grace");
    user.lastName = QStringLiteral("Hopper");
    ports.user.storedUser = [this] { return std::optional<auth::User>(user); };
    ports.user.userSettings = [this] { return settings; };
    ports.user.isVoicemailDropEnabled = [] { return true; };
    ports.app.showCallFailed = [this](const QString& m, const CallPtr&) { messages << m; };
    ports.app.storeCallBadge = [this](const CallPtr&, const Participant& p, CallStateEnum) { badges << p.number; };
    ports.app.showNotes = [this](const AppShowNoteSlidingBoxEvent& e) { notes << e.platformCallId; };
    ports.navigateToCallDetails = [this](const Json& extra) { details.push_back(extra); };
    ports.isDialpad = [this] { return onDialpad; };
    // Finds no record until the try numbered recordFoundOnTry. With 3, the first two queries
    // return nothing and the third returns "cdr-1"; with 99, the tests never reach a record.
    ports.lookups.queryCallData = [this](CallPtr) -> QCoro::Task<std::optional<graphql::CallIdFragment>> {
      ++recordQueries;
      if (recordQueries < recordFoundOnTry) co_return std::nullopt;
      graphql::CallIdFragment f;
      f.id = QStringLiteral("cdr-1");
      f.callId = QStringLiteral("orvix-1");
      f.direction = graphql::CallDirection::INBOUND;
      co_return f;
    };
    ports.lookups.queryContactIdWithCallId = [this](QString) -> QCoro::Task<std::optional<QString>> {
      ++campaignLookups;
      co_return std::nullopt;
    };
    ports.lookups.findContactByPhoneNumber = [this](CallPtr, std::optional<QString>,
                                                     bool) -> QCoro::Task<std::optional<entities::Contact>> {
      ++numberLookups;
      co_return std::nullopt;
    };
    // Notes the number and the fetch policy before it may throw, so a failing look-up still shows
    // up in phoneLookups.
    ports.lookups.fetchContactByPhoneNumber = [this](QString n,
                                                      ContactPhoneLookup o) -> QCoro::Task<std::optional<entities::Contact>> {
      phoneLookups << n + (o.fetchPolicy == ContactFetchPolicy::cacheOnly ? " cache" : " network");
      if (lookupThrows) throw std::runtime_error("lookup down");
      co_return std::nullopt;
    };
  }
  // The machine goes first because it works on *cm. The two global pointers are then cleared while
  // the objects they point to still exist; those go later, with the fixture's members.
  void TearDown() override {
    bloc.reset();
    sip::CallManager::setInstanceForTests(nullptr);
    utils::UserLocaleProvider::setCurrent(nullptr);
  }

  // The listener is added after construction, so a state set inside the constructor would not
  // appear in the list. The function may be called again after bloc.reset(); the new machine then
  // gets the ports as they are at that moment.
  void make() {
    bloc = std::make_unique<CallBloc>(*cm, ports, launcher, &feeds);
    bloc->listen(&context, [this](const CallBlocState& s) { states << s.typeName(); });
  }
  // The newest socket. The manager must have been started before, or the list is empty and back()
  // is not allowed.
  kqtest::FakeSocket& socket() { return *sockets.back(); }
  // Hands over what was sent since the last call and leaves the list empty. Many tests call it
  // just to drop earlier traffic, so that a later count covers one action alone.
  QStringList take() { return std::exchange(socket().sent, {}); }
  // Builds a response that fits the given request: Via, From, Call-ID and CSeq are copied so that
  // the stack can match it to its transaction. A To without a tag gets one made from the code,
  // "srv200" for a 200, as the answering side must add it.
  void answer(const QString& request, int code, const QString& extra = {}) {
    const auto r = parsed(request);
    ASSERT_TRUE(r) << request.toStdString();
    QString text = QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(sip::reasonPhrase(code).value_or("X"));
    text += "Via: " + r->getHeaders("via").value(0) + ";received=127.0.0.1\r\n";
    text += "To: " + *r->getHeader("to") + (r->to_tag ? "" : ";tag=srv" + QString::number(code)) + "\r\n";
    // The extra text is placed straight before Content-Length, so each header line in it must end
    // with its own line break.
    text += "From: " + *r->getHeader("from") + "\r\nCall-ID: " + *r->call_id + "\r\nCSeq: " + *r->getHeader("cseq") +
            "\r\n" + extra + "Content-Length: 0\r\n\r\n";
    socket().fireData(text);
  }
  // The manager started from the user's credentials by the machine, registered.
  void startRegistered() {
    // Follows the real path: the fetched user starts the manager, the manager asks for a socket,
    // the opened socket lets it register, and the 200 completes the registration. Both record
    // lists are cleared at the end, so the tests count from a registered, idle machine.
    make();
    UserState fetched = UserState::fetched(user, UserPresenceStatusEnum::AVAILABLE,
                                           auth::Credentials{QStringLiteral("1001"), QStringLiteral("s3cret"),
                                                             std::nullopt, std::nullopt});
    Q_EMIT feeds.userState(fetched);
    // The start happens while the signal is being handled, so the socket is there without moving
    // the clock.
    ASSERT_FALSE(sockets.empty());
    socket().fireOpen();
    clock.advance(300ms);
    QString reg;
    for (const auto& m : take())
      if (m.startsWith("REGISTER ")) reg = m;
    ASSERT_FALSE(reg.isEmpty());
    // A registration is confirmed by returning the client's own contact address with its lifetime,
    // hence the address is read from the running user agent.
    answer(reg, 200, "Contact: <" + cm->ua()->contact().uri->toString() + ">;expires=300\r\n");
    clock.advance(10ms);
    states.clear();
    streamed.clear();
  }
  // Feeds a whole INVITE with an audio offer into the socket. The Call-ID also goes into the
  // branch, so calls with different ids are separate transactions. The automatic replies are
  // dropped, and the result relies on the manager putting its newest call first in the list.
  std::shared_ptr<sip::Call> incoming(const QString& callId, const QString& fromUser = QStringLiteral("2125550100")) {
    // Plain ASCII, so the length of the string is also the length in bytes that Content-Length
    // needs.
    const QString body =
        "v=0\r\no=far 1 1 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\nm=audio 30000 RTP/AVP 0\r\n";
    socket().fireData("INVITE sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bK" + callId +
                      "\r\nFrom: <sip:" + fromUser + "@example.com>;tag=from1\r\nTo: <sip:1001@sip.example.com>\r\nCall-ID: " +
                      callId +
                      "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:far@192.0.2.1;transport=ws>\r\n"
                      "Content-Type: application/sdp\r\nContent-Length: " +
                      QString::number(body.size()) + "\r\n\r\n" + body);
    take();
    return cm->findCall(cm->callList.empty() ? QString() : cm->callList.front()->id);
  }
  // Completes the handshake of a ringing call: answer it, find the 200 that was sent, and confirm
  // it with an ACK. The call becomes confirmed through this ACK, so the machine sees the same
  // events as in a real call. The From line is that of incoming() with its default caller.
  void establish(const std::shared_ptr<sip::Call>& call, const QString& callId) {
    core::spawn(call->session->answer(cm->_answerOptions()), "answer");
    QString ok;
    for (const auto& m : take())
      if (m.startsWith("SIP/2.0 200")) ok = m;
    ASSERT_FALSE(ok.isEmpty());
    // The To header of the 200 carries the tag our side chose. The ACK must repeat it, or it would
    // not belong to the dialog.
    const auto to = QRegularExpression("\\r\\nTo: ([^\\r]*)").match(ok).captured(1);
    socket().fireData("ACK sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKack" + callId +
                      "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: " + to + "\r\nCall-ID: " + callId +
                      "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    take();
    // A failed ASSERT in a helper leaves the helper, not the test; the test goes on after it with
    // the failure recorded.
    ASSERT_TRUE(call->session->isEstablished());
  }
  // Two incoming calls, both answered: "<prefix>-a" and "<prefix>-b".
  std::pair<std::shared_ptr<sip::Call>, std::shared_ptr<sip::Call>> twoEstablished(const QString& prefix) {
    // The first call is established before the second one arrives, so b is the newer call.
    const auto a = incoming(prefix + "-a");
    establish(a, prefix + "-a");
    const auto b = incoming(prefix + "-b");
    establish(b, prefix + "-b");
    return {a, b};
  }
  // Makes an event as the SIP layer would report it, with nothing but the session set. The machine
  // has to find the call from that session. The event type cannot be deduced and is named at the
  // call.
  template <typename E>
  E sipEvent(const std::shared_ptr<sip::Call>& call) {
    E e;
    e.session = call->session;
    return e;
  }
  // Puts the machine in a given in-call state for the call.
  void setState(const CallBlocState& s, const std::shared_ptr<sip::Call>& call) {
    // Looks at the type of the given state and sends the event that leads there; the state object
    // itself is never emitted. Its call, texts and participants therefore do not matter. The list
    // of states is emptied at the end, so the test sees what follows.
    const auto j = Json::object();
    if (s.is<CallAcceptedState>()) bloc->add(CallAcceptedEvent(j, {}, call, cm->callList, CallStateEnum::ACCEPTED));
    if (s.is<CallConferenceState>())
      bloc->add(CallConferencedEvent(j, {}, call, cm->callList, CallStateEnum::CALL_CONFERENCED));
    // A connecting event rebuilds an accepted or conference state in place of replacing it, so the
    // machine is taken back to the initial state first.
    if (s.is<CallConnectingState>()) {
      bloc->add(CallInitialEvent());
      bloc->add(CallConnectingEvent(j, {}, call, cm->callList, CallStateEnum::PROGRESS));
    }
    states.clear();
  }
  // Returns the INVITEs that start a new call, cut to method and address. One that has a To tag
  // belongs to a dialog that already exists, such as a hold, and is skipped. The search starts at
  // position 7, behind "INVITE ", and so finds the space after the address. All waiting messages
  // are used up by this.
  QStringList newInvites() {
    QStringList out;
    for (const auto& m : take())
      if (m.startsWith("INVITE ") && !parsed(m)->to_tag) out << m.left(m.indexOf(' ', 7));
    return out;
  }

  kqtest::TempHome home;
  // Stands before the sockets, the manager and the machine, so that they are built under virtual
  // time and their timers are gone before the clock is.
  core::time::VirtualClock clock{1'700'000'000'000'000LL};
  core::time::ScopedClock scoped{clock};
  std::vector<std::shared_ptr<kqtest::FakeSocket>> sockets;
  kqtest::ScriptedEngine engine;
  sip::ManualConnectivitySource net;
  QObject context;
  std::unique_ptr<sip::CallManager> cm;
  CallBlocPorts ports;
  // Stays null unless a test sets it before make().
  std::shared_ptr<launcher::UrlLauncher> launcher;
  CallFeeds feeds;
  std::unique_ptr<CallBloc> bloc;
  auth::User user;
  std::optional<auth::UserSettings> settings;
  bool onDialpad = false;
  bool lookupThrows = false;
  int recordQueries = 0;
  // Counted from 1: with this default the first query already returns the record, without any
  // waiting.
  int recordFoundOnTry = 1;
  int campaignLookups = 0;
  int numberLookups = 0;
  // A fixed locale, so that the results do not follow the settings of the computer running the
  // tests.
  struct Locale final : utils::UserLocaleProvider {
    QString sourceLocale() const override { return QStringLiteral("en-US"); }
  } locale;
  QStringList phoneLookups;
  QStringList states;
  QStringList streamed;
  QStringList messages;
  QStringList badges;
  QStringList notes;
  std::vector<Json> details;
};

TEST_F(CallBlocTest, StartsTheManagerOnceFromTheFetchedUserOrTheBackupCredentials) {
  // A second source of credentials with another extension, 1002, so the registration itself shows
  // which of the two was used.
  struct Backup final : sip::BackupCredentialsSource {
    std::optional<sip::BackupCredentials> getCredentials() override {
      return sip::BackupCredentials{"1002", "backup-pw", "windows", {}};
    }
    QString getCredentialInfo() override { return "1002"; }
  } backup;
  // Set before make(), as the machine is built with the ports.
  ports.backupCredentials = &backup;
  ports.sipEndpoint = QStringLiteral("wss://sip.example.com/ws");
  int kitStarts = 0;
  ports.kit.createNativeInboundManager = [&] { ++kitStarts; };
  // The plug-in announced a call before the start: it shows once the manager starts.
  ports.kit.hasPendingNotification = []() -> QCoro::Task<bool> { co_return true; };
  ports.kit.firstPendingCallData = []() -> QCoro::Task<std::optional<Json>> {
    co_return std::optional<Json>(Json{{"nameCaller", "Ada"}, {"handle", "2125550100"}});
  };
  make();
  Q_EMIT feeds.userState(UserState::loading());
  // A user that is still loading starts nothing.
  EXPECT_TRUE(sockets.empty());
  // Empty primary credentials: the backup user registers.
  Q_EMIT feeds.userState(UserState::fetched(user, UserPresenceStatusEnum::AVAILABLE,
                                            auth::Credentials{QString(), QStringLiteral("x"), std::nullopt, std::nullopt}));
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_TRUE(bloc->hasStarted());
  EXPECT_EQ(kitStarts, 1);
  // The announcement waiting in the plug-in is read during the start, so its state is there before
  // the socket has even opened.
  const auto* note = bloc->state().as<CallInboundConnectingNotificationState>();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->nameCaller, "Ada");
  EXPECT_FALSE(note->number.isEmpty());
  socket().fireOpen();
  clock.advance(300ms);
  const auto sent = take();
  ASSERT_FALSE(sent.isEmpty());
  // The proof that the backup was used: the fetched user has extension 1001, yet the registration
  // comes from 1002.
  EXPECT_TRUE(sent.filter("REGISTER ").value(0).contains("From: <sip:1002@sip.example.com>")) << sent.join("|").toStdString();
  // A second fetched state does not start again.
  Q_EMIT feeds.userState(UserState::fetched(user, UserPresenceStatusEnum::AVAILABLE, std::nullopt));
  // The second fetched state changes neither counter, although it brings no credentials at all and
  // would have to use the backup again.
  EXPECT_EQ(sockets.size(), 1u);
  EXPECT_EQ(kitStarts, 1);
  clock.advance(30000ms);  // the unanswered registration's wait ends
}

TEST_F(CallBlocTest, NoCredentialsAtAllStartsNothing) {
  make();
  // Neither the user state nor the ports offer credentials here, so no socket is asked for and the
  // machine still counts as not started.
  Q_EMIT feeds.userState(UserState::fetched(user, UserPresenceStatusEnum::AVAILABLE, std::nullopt));
  EXPECT_TRUE(sockets.empty());
  EXPECT_FALSE(bloc->hasStarted());
}

TEST_F(CallBlocTest, RoutineSkipsDuplicatesUntilTheCallEnds) {
  startRegistered();
  const auto call = incoming("dup-1");
  ASSERT_TRUE(call);
  // The new session and its ringing (with the contact looked up once).
  EXPECT_EQ(states, (QStringList{"CallConnectingState", "CallConnectingState"})) << states.join(",").toStdString();
  // The list was emptied after the registration, so this is the one event of the new session.
  EXPECT_EQ(streamed.count("CallInboundEvent"), 1);
  EXPECT_EQ(numberLookups, 1);
  // The same session again: no second inbound event and no second state.
  bloc->add(sipEvent<sip::EventNewRTCSession>(call));
  EXPECT_EQ(streamed.count("CallInboundEvent"), 1);
  EXPECT_EQ(states.size(), 2);
  // The same progress again: no second lookup.
  bloc->add(sipEvent<sip::EventCallProgress>(call));
  EXPECT_EQ(numberLookups, 1);
  EXPECT_EQ(states.size(), 2);
  // After the end, the same ids are handled again.
  bloc->add(sipEvent<sip::EventCallEnded>(call));
  // The end has cleared the memory of handled events: the known session counts as new once more,
  // and the inbound events go from 1 to 2. The look-ups do the same with the next progress event.
  bloc->add(sipEvent<sip::EventNewRTCSession>(call));
  EXPECT_EQ(streamed.count("CallInboundEvent"), 2);
  bloc->add(sipEvent<sip::EventCallProgress>(call));
  EXPECT_EQ(numberLookups, 2);
}

// These are the events of the SIP layer, known by their session. While the manager has two calls,
// the routine passes neither the end nor the failure on as a state. The made events CallEndedEvent
// and CallFailedEvent behave differently and have their own tests.
TEST_F(CallBlocTest, EndOrFailureWithTwoCallsInTheMapChangesNothing) {
  startRegistered();
  const auto a = incoming("two-a");
  establish(a, "two-a");
  const auto b = incoming("two-b");
  states.clear();
  bloc->add(sipEvent<sip::EventCallEnded>(a));
  bloc->add(sipEvent<sip::EventCallFailed>(b));
  EXPECT_TRUE(states.isEmpty()) << states.join(",").toStdString();
  // An event for a call the manager does not know is dropped.
  auto stranger = std::make_shared<sip::Call>("x", nullptr, true);
  // Without a session there is nothing to find a call by, so the event has no effect.
  bloc->add(CallEventPtr(std::make_shared<sip::EventCallConfirmed>()));
  EXPECT_TRUE(states.isEmpty());
}

TEST_F(CallBlocTest, HandlerTableOfTheMadeEvents) {
  startRegistered();
  const auto call = incoming("tab-1");
  const Json j = Json::object();
  // One line of the table: bring the machine into a state, send one event and compare the names of
  // the states that follow. An empty list means that the event is ignored.
  struct Row {
    const char* name;
    std::function<void()> before;  // sets the current state and the call
    std::function<void()> event;
    QStringList expected;
  };
  // Sets the flag directly and emits no state. It is not reset between rows, so the hold, swap and
  // mute rows set it themselves.
  auto confirmed = [&](bool v) { call->isConfirmed = v; };
  // Returns the step instead of running it, so that it takes place when its row is reached. The
  // name is captured by value because the parameter is gone by then. The step passes through the
  // initial state, so a row does not inherit the state left by the one before, and it clears the
  // list at its end.
  auto stateOf = [&](const char* which) {
    return [&, which] {
      bloc->add(CallInitialEvent());
      const QString w = which;
      if (w == "Connecting") bloc->add(CallConnectingEvent(j, {}, call, cm->callList, CallStateEnum::PROGRESS));
      if (w == "Accepted") bloc->add(CallAcceptedEvent(j, {}, call, cm->callList, CallStateEnum::ACCEPTED));
      if (w == "Conference") bloc->add(CallConferencedEvent(j, {}, call, cm->callList, CallStateEnum::CALL_CONFERENCED));
      if (w == "Connected") {
        confirmed(true);
        bloc->add(CallHeldEvent(j, {}, call, cm->callList, CallStateEnum::HOLD));
      }
      if (w == "Notification") bloc->add(CallInboundConnectingNotificationEvent("Ada", "2125550100"));
      states.clear();
    };
  };
  // The event type appears nowhere in the parameters and cannot be deduced, which is why the rows
  // write out operator() with the type. The call list is read when the event is sent, not when the
  // table is built.
  auto ev = [&]<typename E>(CallStateEnum s) { return [&, s] { bloc->add(E(j, {}, call, cm->callList, s)); }; };
  // The confirmed flag decides the hold rows: the same initial state leads to connecting for an
  // unconfirmed call and to connected for a confirmed one. Muting an unconfirmed call repeats a
  // connecting state but leaves an accepted one alone.
  const std::vector<Row> rows = {
      {"connecting from initial", stateOf("Initial"), ev.operator()<CallConnectingEvent>(CallStateEnum::PROGRESS),
       {"CallConnectingState"}},
      {"connecting rebuilds accepted", stateOf("Accepted"), ev.operator()<CallConnectingEvent>(CallStateEnum::PROGRESS),
       {"CallAcceptedState"}},
      {"connecting rebuilds conference", stateOf("Conference"),
       ev.operator()<CallConnectingEvent>(CallStateEnum::PROGRESS), {"CallConferenceState"}},
      {"connecting during an announcement", stateOf("Notification"),
       ev.operator()<CallConnectingEvent>(CallStateEnum::PROGRESS), {}},
      {"accepted", stateOf("Initial"), ev.operator()<CallAcceptedEvent>(CallStateEnum::ACCEPTED), {"CallAcceptedState"}},
      {"conferenced", stateOf("Initial"), ev.operator()<CallConferencedEvent>(CallStateEnum::CALL_CONFERENCED),
       {"CallConferenceState"}},
      {"held unconfirmed", [&] { stateOf("Initial")(); confirmed(false); },
       ev.operator()<CallHeldEvent>(CallStateEnum::HOLD), {"CallConnectingState"}},
      {"unheld confirmed", [&] { stateOf("Initial")(); confirmed(true); },
       ev.operator()<CallUnHeldEvent>(CallStateEnum::UNHOLD), {"CallConnectedState"}},
      {"swapped confirmed", [&] { stateOf("Initial")(); confirmed(true); },
       ev.operator()<CallSwappedEvent>(CallStateEnum::CALL_SWAP), {"CallConnectedState"}},
      {"muted unconfirmed while accepted", [&] { stateOf("Accepted")(); confirmed(false); },
       ev.operator()<CallMutedEvent>(CallStateEnum::MUTED), {}},
      {"muted unconfirmed while connecting", [&] { stateOf("Connecting")(); confirmed(false); },
       ev.operator()<CallMutedEvent>(CallStateEnum::MUTED), {"CallConnectingState"}},
      {"unmuted confirmed", [&] { stateOf("Accepted")(); confirmed(true); },
       ev.operator()<CallUnmutedEvent>(CallStateEnum::UNMUTED), {"CallConnectedState"}},
      {"contact update while accepted", stateOf("Accepted"),
       ev.operator()<CallUpdateContactUpdateEvent>(CallStateEnum::ACCEPTED), {"CallConnectedState"}},
      {"contact update during a conference", stateOf("Conference"),
       ev.operator()<CallUpdateContactUpdateEvent>(CallStateEnum::CALL_CONFERENCED), {}},
      {"initial", stateOf("Accepted"), [&] { bloc->add(CallInitialEvent()); }, {"CallInitialState"}},
      {"initial twice", stateOf("Initial"),
       [&] {
         // Two initial events give two states: equal states following each other are not merged.
         bloc->add(CallInitialEvent());
         bloc->add(CallInitialEvent());
       },
       {"CallInitialState", "CallInitialState"}},
  };
  for (const auto& r : rows) {
    r.before();
    r.event();
    EXPECT_EQ(states, r.expected) << r.name;
  }
}

TEST_F(CallBlocTest, ProgressWhileConfirmedRebuildsItWithoutTheRecordsFields) {
  startRegistered();
  const auto call = incoming("conf-1");
  bloc->add(CallConfirmedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::CONFIRMED));
  // The first query already finds the record, so after this wait the state carries the record's
  // direction.
  clock.advance(10ms);
  ASSERT_TRUE(bloc->state().is<CallConfirmedState>());
  EXPECT_TRUE(bloc->state()->showVMDropButton == false);  // incoming, no campaign
  EXPECT_EQ(bloc->state()->cdrCallDirection, graphql::CallDirection::INBOUND);
  // A late progress event must not take a confirmed call back to connecting. The state stays
  // confirmed but is built anew from the call, and the direction, which came from the record, is
  // no longer in it.
  bloc->add(CallConnectingEvent(Json::object(), {}, call, cm->callList, CallStateEnum::PROGRESS));
  ASSERT_TRUE(bloc->state().is<CallConfirmedState>());
  EXPECT_FALSE(bloc->state()->cdrCallDirection.has_value());
  EXPECT_FALSE(bloc->state()->showVMDropButton);
}

TEST_F(CallBlocTest, ContactUpdateWhileConnectingStoresABadgeUnlessTheKeypadShows) {
  startRegistered();
  const auto call = incoming("badge-1");
  // The badge is stored under this number, so the expected list holds the number and not the name.
  const Participant p("2125550100", "Ada", "Lovelace", "(212) 555-0100", QString("c-1"),
                      models::ParticipantTypeEnum::Contact);
  // The same update with and without the keypad showing: the state is emitted in both runs, the
  // badge is stored in the first one alone.
  for (bool keypad : {false, true}) {
    onDialpad = keypad;
    badges.clear();
    setState(CallConnectingState(call, CallStateEnum::PROGRESS, {}, {}, {}), call);
    bloc->add(CallUpdateContactUpdateEvent(p.toJson(), {p}, call, cm->callList, CallStateEnum::PROGRESS));
    EXPECT_EQ(states, QStringList{"CallConnectingState"});
    EXPECT_EQ(badges, keypad ? QStringList{} : QStringList{"2125550100"}) << keypad;
  }
}

TEST_F(CallBlocTest, ConfirmedIsShownAtOnceAndTheRecordFoundOnTheThirdTryFollows) {
  startRegistered();
  const auto call = incoming("rec-1");
  // With tries 200 ms apart, the queries fall at 0, 200 and 400 ms, and the last one succeeds.
  recordFoundOnTry = 3;
  QList<QString> ready;
  // Listens on the machine's own stream, which is separate from the manager's stream recorded in
  // streamed.
  QObject::connect(&bloc->streams(), &CallBlocStreams::event, &context,
                   [&](const CallEventPtr& e) { ready << callEventName(*e); });
  states.clear();
  // The far end's ACK confirms the call: shown before any record is known.
  establish(call, "rec-1");
  ASSERT_EQ(states.value(states.size() - 1), "CallConfirmedState") << states.join(",").toStdString();
  // The confirmed state is shown although the first query has already come back empty; the
  // direction has to wait for a record.
  EXPECT_FALSE(bloc->state()->cdrCallDirection.has_value());
  EXPECT_EQ(recordQueries, 1);
  clock.advance(200ms);
  EXPECT_EQ(recordQueries, 2);
  EXPECT_TRUE(call->cdrCallId.isEmpty());
  clock.advance(200ms);
  EXPECT_EQ(recordQueries, 3);
  // The third answer is stored on the call itself, announced once as ready to record, and then
  // shown in the state through its direction.
  EXPECT_EQ(call->cdrCallId, "cdr-1");
  EXPECT_EQ(call->storedOrvixCallId, "orvix-1");
  EXPECT_EQ(ready, QList<QString>{"CallReadyToRecordEvent"});
  ASSERT_TRUE(bloc->state().is<CallConfirmedState>());
  EXPECT_EQ(bloc->state()->cdrCallDirection, graphql::CallDirection::INBOUND);
  // The call timer runs from the confirmation.
  int seconds = -1;
  QObject::connect(&bloc->streams(), &CallBlocStreams::callTimerSeconds, &context, [&](int s) { seconds = s; });
  // 1400 ms have passed since the confirmation, 400 of them during the look-up. The timer reports
  // whole seconds, so the last value is 1.
  clock.advance(1000ms);
  EXPECT_EQ(seconds, 1);
}

// While a second caller rings, the state's call is the ringing one: the count goes on
// for the call in progress.
TEST_F(CallBlocTest, TheTimerCountsTheCallInProgressWhileASecondCallRings) {
  startRegistered();
  const auto first = incoming("timer-a");
  establish(first, "timer-a");
  // Starts at a value the timer does not send, so a missing tick cannot pass for a count.
  int seconds = -1;
  QObject::connect(&bloc->streams(), &CallBlocStreams::callTimerSeconds, &context, [&](int s) { seconds = s; });
  clock.advance(3000ms);
  EXPECT_EQ(seconds, 3);
  const auto second = incoming("timer-b");
  clock.advance(10ms);
  // Makes sure the situation is the intended one: the state shows the ringing call, which has no
  // start time of its own, so a timer that followed the state would have nothing to count.
  ASSERT_EQ(bloc->state()->call, second) << bloc->state().typeName().toStdString();
  ASSERT_FALSE(second->timerStartedAt);
  // Together 3000 + 10 + 1990 = 5000 ms since the first call was confirmed, hence 5.
  clock.advance(1990ms);
  EXPECT_EQ(seconds, 5);
}

TEST_F(CallBlocTest, RecordLookupGivesUpAfterFiveTriesAndTheCallStaysConfirmed) {
  startRegistered();
  const auto call = incoming("rec-2");
  recordFoundOnTry = 99;
  establish(call, "rec-2");
  states.clear();
  // Long enough for about ten tries at 200 ms each, so the count of 5 comes from the limit and not
  // from the test ending early.
  clock.advance(2000ms);
  EXPECT_EQ(recordQueries, 5);
  EXPECT_TRUE(states.isEmpty()) << states.join(",").toStdString();
  EXPECT_TRUE(bloc->state().is<CallConfirmedState>());
  EXPECT_TRUE(call->cdrCallId.isEmpty());
}

TEST_F(CallBlocTest, AFailingContactMappingNeverKeepsTheCallFromShowingConnected) {
  // The co_return behind the throw is never reached, but it makes the lambda a coroutine. The
  // exception is then delivered where the result is awaited, not where the port is called.
  ports.lookups.saveContactMapping = [](CallPtr) -> QCoro::Task<> {
    throw std::runtime_error("Failed to save contact mapping: refused");
    co_return;
  };
  startRegistered();
  // An outgoing call to a contact participant.
  const Participant p("2125550100", "Ada", "Lovelace", "(212) 555-0100", QString("c-1"),
                      models::ParticipantTypeEnum::Contact);
  bool placed = false;
  // The coroutine gets what it needs as parameters, which are copied into its frame. Captures
  // would belong to the temporary lambda, which is gone once the statement ends.
  core::spawn([](sip::CallManager* m, Json j, bool* out) -> QCoro::Task<> { *out = co_await m->call(j); }(
                  cm.get(), p.toJson(), &placed));
  clock.advance(10ms);
  ASSERT_TRUE(placed);
  const auto call = cm->callList.front();
  // Puts the contact on the session by hand, so that the confirmed call has a contact participant
  // whose mapping is to be saved.
  call->session->participants = {p};
  states.clear();
  bloc->add(CallConfirmedEvent(p.toJson(), {p}, call, cm->callList, CallStateEnum::CONFIRMED));
  EXPECT_TRUE(bloc->state().is<CallConfirmedState>());
  // Shown for this outgoing call to a contact with the feature switched on; the confirmed incoming
  // call of an earlier test does not get the button.
  EXPECT_TRUE(bloc->state()->showVMDropButton);
  clock.advance(50ms);
  // The record look-up carries on in spite of the failed mapping, and the state gets its direction
  // as usual.
  EXPECT_EQ(call->cdrCallId, "cdr-1");
  EXPECT_TRUE(bloc->state().is<CallConfirmedState>());
  EXPECT_EQ(bloc->state()->cdrCallDirection, graphql::CallDirection::INBOUND);
}

TEST_F(CallBlocTest, FailureOfTheOnlyCallTellsTheCallerOfAnOutgoingOneAndResets) {
  startRegistered();
  const auto in = incoming("fail-1");
  states.clear();
  // The failure is made by hand and not caused on the socket, so the handler alone is responsible
  // for both states and for the missing message.
  bloc->add(CallFailedEvent(Json::object(), {}, in, cm->callList, CallStateEnum::FAILED));
  EXPECT_EQ(states, (QStringList{"CallFailedState", "CallInitialState"}));
  EXPECT_TRUE(messages.isEmpty());  // incoming: no message
  // Outgoing and not being hung up: the message.
  bool placed = false;
  core::spawn([](sip::CallManager* m, Json j, bool* out) -> QCoro::Task<> { *out = co_await m->call(j); }(
      cm.get(), Json{{"number", "2125550111"}}, &placed));
  clock.advance(10ms);
  ASSERT_TRUE(placed);
  const auto out = cm->callList.front();
  // Checked first, because the message depends on the direction of the call.
  ASSERT_EQ(out->direction, sip::CallDirectionEnum::OUTBOUND);
  states.clear();
  bloc->add(CallFailedEvent(Json::object(), {}, out, cm->callList, CallStateEnum::FAILED));
  EXPECT_EQ(messages, QStringList{"Please try again"});
}

TEST_F(CallBlocTest, EndOfTheLastCallResetsAndOpensDetailsAndNotesOnlyWithTheirRecords) {
  // Notes are set to be shown in the softphone for all cases, so whether they open depends on the
  // columns of the table.
  settings = auth::UserSettings{};
  settings->crmLocationForNotesInSoftphone = QStringLiteral("SOFTPHONE");
  settings->crmNotesAndCategoriesInSoftphone = true;
  struct Case {
    const char* name;
    bool liveFeed;
    bool mwb;
    bool record;
    int details;
    int notes;
  };
  // Read by column: the details need both a live feed entry and a record. The notes need a record
  // too, but no live feed entry, and monitor data on the entry keeps them closed.
  const std::vector<Case> cases = {
      {"no record", true, false, false, 0, 0},
      {"record without live feed", false, false, true, 0, 1},
      {"record with live feed", true, false, true, 1, 1},
      {"live feed with monitor data", true, true, true, 1, 0},
  };
  startRegistered();
  // An error on the live feed arrives before any of the cases and must not stop later entries from
  // being taken.
  Q_EMIT feeds.externalCallError("x");
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each round, since a Call-ID used before would not stand for a new call.
    const QString id = QStringLiteral("end-%1").arg(++n);
    const auto call = incoming(id);
    establish(call, id);
    // Overwrites what the look-up found while the call was being established. An empty id stands
    // for a call without a record.
    call->cdrCallId = c.record ? QStringLiteral("cdr-%1").arg(n) : QString();
    ports.lookups.userId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("u-1"); };
    // A new machine has no live feed entry left from the round before, and it is built with the
    // user id port set just above.
    bloc.reset();
    make();
    if (c.liveFeed) {
      graphql::ExternalCallSubscription e;
      e.id = "lf-" + id;
      e.userId = QStringLiteral("u-1");
      e.callType = QStringLiteral("external");
      if (c.mwb) {
        graphql::MonitorWhisperBarge m;
        m.managerId = QStringLiteral("m-1");
        e.monitorWhisperBarge = m;
      }
      Q_EMIT feeds.externalCall(e);
      // The entry is accepted after the user's id has been read and compared with its owner, so
      // the clock gets a moment for that.
      clock.advance(1ms);
      ASSERT_TRUE(bloc->currentLiveFeed()) << c.name;
    }
    details.clear();
    notes.clear();
    states.clear();
    bloc->add(CallEndedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::ENDED));
    // The reset and the details come at once with the end of the call. The notes follow 400 ms
    // later: none at 399 ms, and those expected one millisecond after.
    EXPECT_EQ(states, (QStringList{"CallResetState", "CallInitialState"})) << c.name;
    EXPECT_EQ(int(details.size()), c.details) << c.name;
    clock.advance(399ms);
    EXPECT_TRUE(notes.isEmpty()) << c.name;
    clock.advance(1ms);
    EXPECT_EQ(notes.size(), c.notes) << c.name;
    if (c.details) {
      EXPECT_EQ(details[0]["call_data"]["status"], "COMPLETED");
      EXPECT_EQ(details[0]["call_data"]["typeName"], "ExternalCall") << details[0].dump();
    }
    // The end was only announced to the machine; the session itself is still up. It is closed here
    // so that the next round starts with one call, as the cases assume.
    call->session->terminate();
    clock.advance(1000ms);
    take();
  }
}

TEST_F(CallBlocTest, EndOfOneOfTwoCallsLeavesTheOtherConnected) {
  startRegistered();
  const auto [a, b] = twoEstablished("keep");
  states.clear();
  // The older call ends. The machine moves to the remaining one, and because it was not the last
  // call, no details are opened.
  bloc->add(CallEndedEvent(Json::object(), {}, a, cm->callList, CallStateEnum::ENDED));
  ASSERT_EQ(states, QStringList{"CallConnectedState"});
  EXPECT_EQ(bloc->state()->call, b);
  EXPECT_TRUE(details.empty());
}

// Hanging up one of two calls shows the other at once: a live call never stays behind
// the keypad. Hanging up the only call goes back to the keypad at once, before its BYE
// has gone.
TEST_F(CallBlocTest, HangingUpOneOfTwoCallsShowsTheOtherAtOnce) {
  startRegistered();
  const auto [a, b] = twoEstablished("hang");
  states.clear();
  // The clock does not move between the request and the check, so the other call is shown before
  // the hang-up has run.
  bloc->add(OnHangupCallEvent(b));
  EXPECT_EQ(states, QStringList{"CallConnectedState"});
  EXPECT_EQ(bloc->state()->call, a);
  clock.advance(1000ms);  // the BYE and the end of the call
  EXPECT_TRUE(b->isEnded);
  // The real end of b arrives in the meantime and must not disturb the state, which still shows a.
  EXPECT_EQ(bloc->state()->call, a);
  EXPECT_FALSE(bloc->state().is<CallInitialState>());
  take();
  states.clear();
  // Now a is the last call: the initial state comes first, while no BYE has been sent yet. The
  // later end of the call leaves the machine in that state.
  bloc->add(OnHangupCallEvent(a));
  EXPECT_EQ(states.value(0), QStringLiteral("CallInitialState")) << states.join(",").toStdString();
  EXPECT_TRUE(take().filter(QRegularExpression("^BYE ")).isEmpty()) << "the screen does not wait for the BYE";
  clock.advance(1000ms);
  EXPECT_TRUE(cm->calls().empty());
  EXPECT_TRUE(bloc->state().is<CallInitialState>()) << states.join(",").toStdString();
}

// Two calls that end together (the legs of a finished transfer) leave the screen with
// the second; a failed transfer is told and changes nothing else.
TEST_F(CallBlocTest, TransferOutcomesOnTheScreen) {
  startRegistered();
  const auto [a, b] = twoEstablished("xfer");
  states.clear();
  // As the manager reports it, on its stream.
  cm->callEvents().publish(std::make_shared<sip::EventCallTransferFailed>(sipEvent<sip::EventCallTransferFailed>(a)));
  // The failed transfer ends none of the calls, so a message is its whole effect on the user.
  EXPECT_EQ(messages, QStringList{"Transfer failed"});
  EXPECT_TRUE(states.isEmpty()) << states.join(",").toStdString();
  // Both hang-ups are started without waiting for the first, so the two ends fall close together
  // as they do after a finished transfer.
  core::spawn(a->hangup(), "leg a");
  core::spawn(b->hangup(), "leg b");
  clock.advance(200ms);
  EXPECT_TRUE(a->isEnded && b->isEnded);
  clock.advance(1000ms);
  EXPECT_TRUE(cm->calls().empty());
  EXPECT_TRUE(bloc->state().is<CallInitialState>()) << states.join(",").toStdString();
  // The reset shows that the machine left through the end of the last call and did not simply
  // happen to be in its initial state.
  EXPECT_TRUE(states.contains("CallResetState")) << states.join(",").toStdString();
}

TEST_F(CallBlocTest, CallAndHoldGuards) {
  startRegistered();
  // atMs is the time since the start of the test, not the gap to the step before.
  struct Step {
    qint64 atMs;
    const char* what;
    bool handled;
  };
  // The time stamp is shared: calls 2 s apart, holds 1 s apart, across the two.
  const std::vector<Step> steps = {
      {0, "call", true},     {1500, "call", false}, {2000, "call", true}, {2500, "hold", false},
      {3000, "hold", true},  {4000, "unhold", true}, {4999, "unhold", false}, {5500, "call", false},
      {6000, "call", true},
  };
  auto call = std::make_shared<sip::Call>("guard", nullptr, true);
  qint64 now = 0;
  for (const auto& s : steps) {
    // Moves on by the difference, 500 ms from the step at 2000 to the one at 2500 for example.
    clock.advance(std::chrono::milliseconds(s.atMs - now));
    now = s.atMs;
    // Both functions tell whether the request is to be ignored, hence the negation. Handled steps
    // renew the stamp and refused ones do not: the call at 2000 passes since it is measured from
    // 0, not from 1500. The call at 5500 is refused because the unhold at 4000 is 1500 ms old.
    // Asking twice in one step would change the result.
    const bool handled = QString(s.what) == "call" ? !bloc->isRedundantCall(core::DateTime::now())
                                                     : !bloc->isRedundantHold(core::DateTime::now());
    EXPECT_EQ(handled, s.handled) << s.what << " at " << s.atMs;
  }
}

TEST_F(CallBlocTest, MakeCallMessagesAndWhatIsDialled) {
  startRegistered();
  // Empty number, own extension: a message and nothing placed.
  bloc->add(OnMakeCallEvent(Json{{"number", ""}}));
  // A request that ends in a message still counts for the two-second guard, so the next one has to
  // wait for it.
  clock.advance(2000ms);
  bloc->add(OnMakeCallEvent(Json{{"number", "1001"}}));
  // 1001 is the extension of the signed-in user from SetUp().
  EXPECT_EQ(messages, (QStringList{"Please enter at least 3 digits.", "You can not call yourself."}));
  EXPECT_TRUE(newInvites().isEmpty());
  // A repeat within 2 s is ignored without a message.
  clock.advance(1500ms);
  bloc->add(OnMakeCallEvent(Json{{"number", "2125550100"}}));
  // Still the two messages from before: 1500 ms after the last request the new one is dropped
  // without a word and without a look-up.
  EXPECT_EQ(messages.size(), 2);
  EXPECT_TRUE(phoneLookups.isEmpty());
  // 911 is dialled as it is, without a lookup.
  clock.advance(500ms);
  bloc->add(OnMakeCallEvent(Json{{"number", "911"}}));
  clock.advance(10ms);
  EXPECT_TRUE(phoneLookups.isEmpty());
  QStringList invites = newInvites();
  ASSERT_EQ(invites.size(), 1);
  // The number is sent as typed, without a country code.
  EXPECT_TRUE(invites[0].contains(":911@")) << invites[0].toStdString();
  EXPECT_EQ(bloc->dialledNumber(), "911");
  // End it, then a bare number is looked up in the cache and then on the network.
  cm->terminateCalls();
  // Serves two ends: the terminated call gets time to finish, and the guard of the last request
  // runs out.
  clock.advance(2000ms);
  take();
  bloc->add(OnMakeCallEvent(Json{{"number", "2125550100"}}));
  clock.advance(10ms);
  // The number is completed to +12125550100 for the look-up. The cache knows nothing, so the
  // network is asked; it has no answer either, and the call is placed all the same.
  EXPECT_EQ(phoneLookups, (QStringList{"+12125550100 cache", "+12125550100 network"}));
  EXPECT_EQ(newInvites().size(), 1);
  cm->terminateCalls();
  clock.advance(3000ms);
  take();
  // With a contact id it is dialled without a lookup.
  phoneLookups.clear();
  bloc->add(OnMakeCallEvent(Json{{"number", "2125550100"}, {"id", "c-7"}, {"participantType", "Contact"}}));
  clock.advance(10ms);
  EXPECT_TRUE(phoneLookups.isEmpty());
  EXPECT_EQ(newInvites().size(), 1);
  // While a call is active the request becomes add-to-call for the same participant.
  clock.advance(3000ms);
  // The last request needs an active call, otherwise it would take the normal path.
  ASSERT_TRUE(cm->hasActiveCalls());
  messages.clear();
  // The same empty number that gave a message at the start of the test. It gives none now, which
  // shows that the request was handled on another path.
  bloc->add(OnMakeCallEvent(Json{{"number", ""}}));
  clock.advance(10ms);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(CallBlocTest, MakeCallFailuresShowFailedThenInitialAHundredMillisecondsLater) {
  startRegistered();
  // An error while placing.
  lookupThrows = true;
  // The exception from the look-up is turned into a message and a failed state, and the user can
  // start over once the initial state has followed.
  bloc->add(OnMakeCallEvent(Json{{"number", "2125550100"}}));
  EXPECT_EQ(messages, QStringList{"Please Try again."});
  EXPECT_EQ(states, QStringList{"CallFailedState"});
  // The failed state stays up for exactly 100 ms: at 99 ms it is still the last one.
  clock.advance(99ms);
  EXPECT_EQ(states.size(), 1);
  clock.advance(1ms);
  EXPECT_EQ(states, (QStringList{"CallFailedState", "CallInitialState"}));
  // The manager refuses: its transport is down and it has used up its retries.
  lookupThrows = false;
  messages.clear();
  states.clear();
  // Set by hand so that the manager refuses at once in place of trying again.
  cm->callRetryCount = 2;
  socket().fireClose();
  clock.advance(2000ms);
  bloc->add(OnMakeCallEvent(Json{{"number", "911"}}));
  // Leaves room for the waits on the closed transport. The order of the states is the same as
  // after the look-up error; the message is another one.
  clock.advance(30000ms);
  EXPECT_EQ(messages, QStringList{"Unable to initiate call. Please try again."});
  EXPECT_EQ(states, (QStringList{"CallFailedState", "CallInitialState"}));
}

TEST_F(CallBlocTest, AddToCallOwnExtensionAndErrors) {
  startRegistered();
  bloc->add(OnAdd2CallEvent(Json{{"number", "1001"}}));
  EXPECT_EQ(messages, QStringList{"You can not call yourself."});
  lookupThrows = true;
  // No time has passed since the request before, and it is still handled: the two-second guard for
  // placing calls does not act here.
  bloc->add(OnAdd2CallEvent(Json{{"number", "2125550100"}}));
  EXPECT_EQ(messages.value(1), "Please Try again");
  // The clock has not moved, so here the initial state follows the failed one directly, without
  // the 100 ms of a normal call.
  EXPECT_EQ(states, (QStringList{"CallFailedState", "CallInitialState"}));
}

TEST_F(CallBlocTest, HangUpAndDeclinePassBusyOnlyBeforeTheCallIsEstablished) {
  startRegistered();
  QStringList tracked;
  // Changed after the fixture's start, so the machine is dropped and built again to get the new
  // port. The manager stays registered throughout.
  ports.track = [&](const QString& e) { tracked << e; };
  bloc.reset();
  make();
  const auto ringing = incoming("hu-1");
  states.clear();
  bloc->add(OnDeclineCallEvent(ringing));
  // The screen goes back at once; the reply to the caller is sent afterwards.
  EXPECT_EQ(states, QStringList{"CallInitialState"});
  clock.advance(200ms);
  // A call that still rings is refused with 486, busy.
  EXPECT_EQ(take().filter("SIP/2.0 486").size(), 1);
  clock.advance(1000ms);
  const auto up = incoming("hu-2");
  establish(up, "hu-2");
  bloc->add(OnHangupCallEvent(up));
  clock.advance(200ms);
  const auto sent = take();
  // An established call can no longer be refused with a status code; it ends with a BYE.
  EXPECT_EQ(sent.filter(QRegularExpression("^BYE ")).size(), 1) << sent.join("|").toStdString();
  // The list has a single entry although two calls were ended: declining is not tracked as a
  // hang-up.
  EXPECT_EQ(tracked, QStringList{"Click Hangup"});
  clock.advance(1000ms);  // the hang-up completes
}

TEST_F(CallBlocTest, HoldReEmitsTheInCallStateAndSendsTheHold) {
  startRegistered();
  const auto call = incoming("hold-1");
  establish(call, "hold-1");
  for (const auto& pc : engine.connections) pc->connection = webrtc::PeerConnectionState::Connected;
  bloc->add(CallConfirmedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::CONFIRMED));
  clock.advance(10ms);
  states.clear();
  // Drops the traffic of the call setup, so the one message with "a=sendonly" below is the one
  // from the hold.
  take();
  bloc->add(OnHoldCallEvent(call));
  // The copy at once, then the manager's hold makes it connected.
  EXPECT_EQ(states.value(0), "CallConfirmedState") << states.join(",").toStdString();
  EXPECT_EQ(states.value(1), "CallConnectedState") << states.join(",").toStdString();
  // Already set while the clock stands still, which lets the checks on the ignored unhold below
  // mean something.
  EXPECT_TRUE(call->isHeldByUser);
  const auto sent = take();
  EXPECT_EQ(sent.filter("a=sendonly").size(), 1) << sent.join("|").toStdString();
  // 0.5 s later an unhold is ignored; 1 s later it is handled.
  clock.advance(500ms);
  bloc->add(OnUnholdCallEvent(call));
  EXPECT_TRUE(call->isHeldByUser);
  clock.advance(500ms);
  bloc->add(OnUnholdCallEvent(call));
  EXPECT_FALSE(call->isHeldByUser);
}

TEST_F(CallBlocTest, NameSearchByLength) {
  // Gives back the search text as the last name, so the result shows what was searched for:
  // "+1234" is expected as "Team 1234", hence without its plus sign.
  ports.lookups.fetchTeammates = [](int, QString search) -> QCoro::Task<std::vector<entities::Teammate>> {
    entities::Teammate t;
    t.firstName = "Team";
    t.lastName = search;
    co_return std::vector<entities::Teammate>{t};
  };
  ports.lookups.fetchContactByPhoneNumber = [](QString n, ContactPhoneLookup) -> QCoro::Task<std::optional<entities::Contact>> {
    co_return contact("c-1", "Ada", n);
  };
  make();
  struct Case {
    QString text;
    QString name;
  };
  // The length decides the source. Four digits go to the colleagues, ten to the contacts. "12" and
  // "123456" stay without a name although both look-ups would have answered, and 911 has a fixed
  // name.
  const std::vector<Case> cases = {{"", ""},           {"911", "Emergency Call"}, {"12", ""},
                                   {"1234", "Team 1234"}, {"+1234", "Team 1234"},  {"123456", ""},
                                   {"2125550100", "Ada Lovelace"}};
  for (const auto& c : cases) {
    bloc->add(OnContactNameSearchEvent(c.text));
    // Read straight after the event: the look-ups here finish without waiting, so the clock need
    // not move.
    const auto* s = bloc->state().as<ContactNameSearchedState>();
    ASSERT_TRUE(s) << c.text.toStdString();
    EXPECT_EQ(s->contactName, c.name) << c.text.toStdString();
  }
  // Not while a call was just failed or announced.
  bloc->add(CallInboundConnectingNotificationEvent("Ada", "2125550100"));
  states.clear();
  bloc->add(OnContactNameSearchEvent("911"));
  EXPECT_TRUE(states.isEmpty());
}

TEST_F(CallBlocTest, AnnouncementIsClearedTenSecondsLaterAndIgnoredDuringACall) {
  startRegistered();
  bloc->add(CallInboundConnectingNotificationEvent("Ada", "2125550100"));
  ASSERT_TRUE(bloc->state().is<CallInboundConnectingNotificationState>());
  EXPECT_EQ(bloc->state().as<CallInboundConnectingNotificationState>()->nameCaller, "Ada");
  // A repeat while it shows changes nothing.
  clock.advance(5000ms);
  states.clear();
  bloc->add(CallInboundConnectingNotificationEvent("Bob", "2125550101"));
  EXPECT_TRUE(states.isEmpty());
  // 9999 ms after the first announcement. It is still shown, and one millisecond later it is
  // cleared, so the ignored repeat at 5000 ms did not start the ten seconds again.
  clock.advance(4999ms);
  EXPECT_TRUE(bloc->state().is<CallInboundConnectingNotificationState>());
  states.clear();
  clock.advance(1ms);
  EXPECT_EQ(states, (QStringList{"CallResetState", "CallInitialState"}));
  // Missing keys give empty texts.
  const auto call = incoming("ann-1");
  establish(call, "ann-1");
  bloc->add(CallConfirmedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::CONFIRMED));
  states.clear();
  // The call on screen has priority; an announcement must not replace a confirmed call.
  bloc->add(CallInboundConnectingNotificationEvent("Bob", "100"));
  EXPECT_TRUE(states.isEmpty());
}

TEST_F(CallBlocTest, ClickToCallGoesToTheSoftphoneOrTheDeskPhone) {
  bool softphone = true;
  // Both answers come from the same variable, read at each question, so changing it below switches
  // the device without building a new machine.
  ports.user.isSoftPhoneC2CDefaultDevice = [&] { return softphone; };
  ports.user.isDeskPhoneC2CDefaultDevice = [&] { return !softphone; };
  startRegistered();
  C2CDeskPhoneCallEvent link;
  link.number = "2125550100";
  link.extensionC2cMode = "C2C";
  link.contactFirstName = "Ada";
  bloc->add(link);
  clock.advance(10ms);
  // The link's lookup, then the call request's own (cache, network).
  EXPECT_EQ(phoneLookups, (QStringList{"+12125550100 network", "+12125550100 cache", "+12125550100 network"}));
  // On the softphone the link leads to a real call, so one INVITE is sent.
  EXPECT_EQ(newInvites().size(), 1);
  softphone = false;
  phoneLookups.clear();
  link.extensionC2cMode = "DESK";
  bloc->add(link);
  EXPECT_TRUE(phoneLookups.isEmpty());
  // The desk phone case places no call from here; it ends in a state that carries the participant.
  // The number is still completed with the country code, though no look-up took place.
  const auto* s = bloc->state().as<C2CDeskPhoneCallInitiatedState>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->participants.at(0).number, "+12125550100");
}

// Any program can open a link: what it says about the contact goes on the call only
// when the look-up confirms it; otherwise the number goes alone.
TEST_F(CallBlocTest, ClickToCallTakesOnlyTheContactTheLookupConfirms) {
  ports.user.isDeskPhoneC2CDefaultDevice = [] { return true; };
  ports.lookups.fetchContactByPhoneNumber = [](QString n, ContactPhoneLookup) -> QCoro::Task<std::optional<entities::Contact>> {
    // A single known number, so that the other cases cannot be confirmed.
    if (n != "+12125550100") co_return std::nullopt;
    entities::Contact c;
    c.id = QStringLiteral("contact-7");
    c.firstName = QStringLiteral("Grace");
    c.lastName = QStringLiteral("Kelly");
    c.phoneNumbers = {n};
    co_return c;
  };
  make();
  QStringList lines;
  // Collects the log lines for as long as it lives, so the end of the test can check what was
  // written about the links.
  loggers::ScopedConsoleSink sink([&](const QString& l) { lines << l; });
  // An empty id means that the participant must stay anonymous.
  struct Case {
    const char* number;
    const char* mode;
    const char* first;
    const char* id;
  };
  // One case is confirmed by the look-up. The others are not: an unknown number, the desk mode,
  // which asks nothing even for a known number, and the short number 600.
  for (const Case& c : {Case{"2125550100", "C2C", "Grace", "contact-7"}, Case{"2125550199", "C2C", "", ""},
                        Case{"2125550100", "DESK", "", ""}, Case{"600", "C2C", "", ""}}) {
    C2CDeskPhoneCallEvent link;
    link.number = c.number;
    link.extensionC2cMode = c.mode;
    // The name and the ids are different from what the look-up returns, so it is clear from which
    // side a value came.
    link.contactFirstName = "Mallory";
    link.contactLastName = "Impostor";
    link.contactId = "contact-of-the-sender";
    link.crmContactId = "crm-of-the-sender";
    bloc->add(link);
    clock.advance(10ms);
    const auto* s = bloc->state().as<C2CDeskPhoneCallInitiatedState>();
    ASSERT_TRUE(s) << c.number << " " << c.mode;
    const Participant& p = s->participants.at(0);
    EXPECT_EQ(p.firstName, c.first) << c.number << " " << c.mode;
    EXPECT_NE(p.lastName, "Impostor") << c.number << " " << c.mode;
    // Tests the first character, thus whether the text is empty; the pointer itself is never null.
    if (*c.id) {
      EXPECT_EQ(p.id.value_or(QString()), c.id);
    } else {
      EXPECT_NE(p.id.value_or(QString()), "contact-of-the-sender") << c.number << " " << c.mode;
      EXPECT_NE(p.externalContactId.value_or(QString()), "crm-of-the-sender") << c.number << " " << c.mode;
      EXPECT_EQ(p.participantType, models::ParticipantTypeEnum::Anonymous);
    }
    // Removes the state of this case, so the next one cannot pass by finding it.
    bloc->add(CallInitialEvent());
  }
  // The link's number by its last four digits, no name of the link's or the contact's.
  const QString log = lines.join(u'\n');
  // The escape takes four hex digits and stands for an ellipsis; the "0100" behind it is the end
  // of the number 2125550100.
  EXPECT_TRUE(log.contains(QStringLiteral("C2CDeskPhoneCallEvent contact lookup for \u20260100: found"))) << log.toStdString();
  // Neither the full numbers nor a name from the link or from the contact may appear in the
  // collected lines.
  for (const char* whole : {"2125550100", "2125550199", "Grace", "Kelly", "Mallory", "Impostor"})
    EXPECT_FALSE(log.contains(QString::fromLatin1(whole))) << whole << "\n" << log.toStdString();
}

TEST_F(CallBlocTest, PanelEventsGoOnTheManagersStreamAndEmptyInputNeedsANumber) {
  make();
  // The event carries no call here: it is passed on to the stream as it is, and no running call is
  // needed for that.
  bloc->add(OnOpenKeypadCallEvent(nullptr));
  bloc->add(OnOpenNotePanelCallEvent(nullptr));
  EXPECT_EQ(streamed, (QStringList{"OnOpenKeypadCallEvent", "OnOpenNotePanelCallEvent"}));
  bloc->add(OnTapEmptyInput());
  EXPECT_TRUE(states.isEmpty());
}


// Records links opened instead of starting a browser.
struct RecordingOpener final : launcher::UrlOpener {
  QCoro::Task<bool> canOpen(const QUrl&) override { co_return true; }
  QCoro::Task<bool> open(const QUrl& url) override {
    opened << url.toString();
    co_return true;
  }
  QStringList opened;
};

TEST_F(CallBlocTest, CrmRecordOpensInTheExtensionForBullhornAndInTheBrowserOtherwise) {
  auto opener = std::make_shared<RecordingOpener>();
  // The machine receives the launcher when it is built, so this has to come before make().
  launcher = std::make_shared<launcher::UrlLauncher>(opener);
  std::vector<BrowserExtensionContentStateEvent> extension;
  ports.browserExtension = [&](const BrowserExtensionContentStateEvent& e) { extension.push_back(e); };
  // Knows the single id "c-2". For other ids the search has to go on with the phone number.
  ports.lookups.fetchContactById = [](QString id) -> QCoro::Task<std::optional<entities::Contact>> {
    if (id != "c-2") co_return std::nullopt;
    auto c = contact("c-2", "Bob", "+12125550102");
    c.deeplinkUrl = "https://crm.example.com/contacts/2";
    co_return c;
  };
  // Answers for any number with a Bullhorn link, so an event to the extension in a case without a
  // link of its own shows that the number was used.
  ports.lookups.fetchContactByPhoneNumber = [](QString n, ContactPhoneLookup) -> QCoro::Task<std::optional<entities::Contact>> {
    auto c = contact("c-3", "Cy", n);
    c.deeplinkUrl = "https://cls21.bullhornstaffing.com/BullhornSTAFFING/OpenWindow.cfm?entity=Candidate&id=3";
    co_return c;
  };
  make();
  struct Case {
    const char* name;
    entities::Contact contact;
    QStringList browser;
    int extensionEvents;
  };
  // Takes and returns a copy, so a contact can be changed inside the table.
  auto withLink = [](entities::Contact c, const QString& link) {
    c.deeplinkUrl = link;
    return c;
  };
  auto noId = [](entities::Contact c) {
    c.id.clear();
    return c;
  };
  // The order of the sources: the contact's own link, then the record read by its id, then the one
  // found by its first number. The link that is found decides between extension and browser,
  // whichever source it came from.
  const std::vector<Case> cases = {
      {"bullhorn link", withLink(contact("c-1", "Ada", "+1"), "https://cls21.bullhornstaffing.com/x?id=1"), {}, 1},
      {"other link", withLink(contact("c-1", "Ada", "+1"), "https://crm.example.com/contacts/1"),
       {"https://crm.example.com/contacts/1"}, 0},
      {"no link, read by id", contact("c-2", "Bob", "+12125550102"), {"https://crm.example.com/contacts/2"}, 0},
      {"no link, no id: by its first number", noId(contact("", "Cy", "+12125550103")), {}, 1},
      {"no link, unknown id: by its first number", contact("c-9", "Cy", "+12125550103"), {}, 1},
  };
  for (const auto& c : cases) {
    opener->opened.clear();
    extension.clear();
    core::spawn(bloc->openCrmDeeplink(c.contact, true), "test");
    clock.advance(10ms);
    EXPECT_EQ(opener->opened, c.browser) << c.name;
    // Ends the test on a wrong count, as the lines below read the first element.
    ASSERT_EQ(int(extension.size()), c.extensionEvents) << c.name;
    if (c.extensionEvents) {
      EXPECT_EQ(extension[0].actionType, "OPEN_BULLHORN_CONTACT_IN_CRM");
      // The colour is passed on as 6 to 8 lower-case hex digits, without a leading "#".
      EXPECT_TRUE(QRegularExpression("^[0-9a-f]{6,8}$").match(extension[0].data["entityColor"].toString()).hasMatch())
          << extension[0].data["entityColor"].toString().toStdString();
      EXPECT_TRUE(extension[0].data["openNote"].toBool());
    }
  }
  // A record's link that is no web address is refused, not opened: the launcher
  // itself would open mail and dial links, which a CRM record must not start.
  for (const char* link : {"file:///etc/passwd", "mailto:boss@example.com", "tel:+19005550100", "https:no-host"}) {
    opener->opened.clear();
    core::spawn(bloc->openCrmDeeplink(withLink(contact("c-1", "Ada", "+1"), link), false), "test");
    clock.advance(10ms);
    // The last link shows that the scheme is not enough: it begins with https but names no host.
    EXPECT_TRUE(opener->opened.isEmpty()) << link;
  }
}

TEST_F(CallBlocTest, ContactOfAConfirmedCallByLengthAndCrmSetting) {
  auto opener = std::make_shared<RecordingOpener>();
  launcher = std::make_shared<launcher::UrlLauncher>(opener);
  int teammateLookups = 0;
  // The teammate has the extension 123456, the same as the short caller below, and comes back for
  // any search.
  ports.lookups.fetchTeammates = [&](int, QString) -> QCoro::Task<std::vector<entities::Teammate>> {
    ++teammateLookups;
    entities::Teammate t;
    t.firstName = "Team";
    t.lastName = "Mate";
    t.extension = "123456";
    co_return std::vector<entities::Teammate>{t};
  };
  // Finds a contact for any number. If the name of the teammate wins in the end, it was therefore
  // by choice and not for lack of a contact.
  ports.lookups.findContactByPhoneNumber = [&](CallPtr, std::optional<QString>,
                                               bool) -> QCoro::Task<std::optional<entities::Contact>> {
    ++numberLookups;
    auto c = contact("c-1", "Ada", "+12125550100");
    c.deeplinkUrl = "https://crm.example.com/contacts/1";
    co_return c;
  };
  settings = auth::UserSettings{};
  startRegistered();
  // Six characters: named from the colleagues, never from the contacts.
  const auto shortCall = incoming("short-1", "123456");
  ASSERT_EQ(shortCall->remote_identity(), "123456");
  ASSERT_TRUE(shortCall->contact()) << "the ringing call's look-up found a contact on the number";
  // Starts from zero, since the look-ups made while the call was ringing are not meant here.
  numberLookups = 0;
  teammateLookups = 0;
  bloc->add(CallAcceptedEvent(Json::object(), {}, shortCall, cm->callList, CallStateEnum::ACCEPTED));
  core::spawn(bloc->lookupContact(shortCall, true), "test");
  clock.advance(10ms);
  EXPECT_EQ(numberLookups, 0);
  EXPECT_EQ(teammateLookups, 1);
  ASSERT_TRUE(bloc->state().is<CallConnectedState>());
  // The contact found during ringing is replaced in the state by the colleague.
  EXPECT_EQ(bloc->state()->participants.at(0).firstName, "Team");
  shortCall->session->terminate();
  clock.advance(1000ms);
  // Short numbers placed from the keypad and from a contact's row: the typed number is
  // named after the colleague on that extension (though a contact shares it), the call
  // placed with the contact the user picked keeps that contact.
  struct Placed {
    const char* name;
    Json participant;
    int teammateLookups;
    QString party;
  };
  // Shares the number 600 with the typed case, so the two rows differ in nothing but whether a
  // contact was picked.
  const Participant echoContact("600", "Echo", "test", "Ext: 600", QString("c-echo"), models::ParticipantTypeEnum::Contact);
  const Placed placedCases[] = {
      {"typed", Json{{"number", "600"}}, 1, "Team Mate"},
      {"from the contact", echoContact.toJson(), 0, "Echo test"},
  };
  for (const Placed& c : placedCases) {
    teammateLookups = 0;
    bloc->add(OnMakeCallEvent(c.participant));
    clock.advance(10ms);
    // Exactly one call must exist, or front() might be one left from the round before.
    ASSERT_EQ(cm->callList.size(), 1u) << c.name;
    const auto placed = cm->callList.front();
    ASSERT_EQ(placed->remote_identity(), "600") << c.name;
    // The participants as the request put them on the session. They go into the event, so the
    // picked contact is known when the look-up starts.
    const auto parties = placed->session->participants;
    bloc->add(CallAcceptedEvent(Json::object(), parties, placed, cm->callList, CallStateEnum::ACCEPTED));
    core::spawn(bloc->lookupContact(placed, true), "test");
    clock.advance(10ms);
    EXPECT_EQ(teammateLookups, c.teammateLookups) << c.name;
    ASSERT_FALSE(placed->session->participants.empty()) << c.name;
    // The name has to be right in both places, on the session and in the state that is shown.
    EXPECT_EQ(placed->session->participants.front().fullName(), c.party) << c.name;
    ASSERT_FALSE(bloc->state()->participants.empty()) << c.name;
    EXPECT_EQ(bloc->state()->participants.at(0).fullName(), c.party) << c.name;
    placed->session->terminate();
    clock.advance(2500ms);  // past the two seconds in which a second call is refused
  }
  // A known contact with the CRM setting off: named, no record opened; on: opened.
  for (bool openSetting : {false, true}) {
    // The port returns the settings when asked, so the change takes effect without a new machine.
    settings->crmOpenDeeplinkWhenCallingInSoftphone = openSetting;
    opener->opened.clear();
    const auto call = incoming(QStringLiteral("crm-%1").arg(openSetting));
    bloc->add(CallAcceptedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::ACCEPTED));
    core::spawn(bloc->lookupContact(call, true), "test");
    clock.advance(10ms);
    ASSERT_TRUE(bloc->state().is<CallConnectedState>()) << openSetting;
    EXPECT_EQ(bloc->state()->participants.at(0).firstName, "Ada") << openSetting;
    ASSERT_TRUE(call->contact());
    // The contact was found with +12125550100, but the call's contact carries the number of this
    // call: the caller's 2125550100 with a plus in front.
    EXPECT_EQ(call->contact()->phoneNumbers, QStringList{"+2125550100"});
    // The name is set in both rounds; the setting decides only about opening the record.
    EXPECT_EQ(opener->opened.size(), openSetting ? 1 : 0) << openSetting;
    call->session->terminate();
    clock.advance(1000ms);
  }
}

TEST_F(CallBlocTest, PushedCompanyCallsAndAnnouncementsWithMissingData) {
  // Captured by reference below, so the test can take the id away later.
  std::optional<QString> userId = QStringLiteral("u-1");
  // Copies: a captured value named in co_return would be moved from.
  ports.lookups.userId = [&]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(userId); };
  std::optional<Json> pending = Json::object();
  ports.kit.firstPendingCallData = [&]() -> QCoro::Task<std::optional<Json>> { co_return std::optional<Json>(pending); };
  startRegistered();
  const auto call = incoming("mwb-1");
  establish(call, "mwb-1");
  bloc->add(CallConfirmedEvent(Json::object(), {}, call, cm->callList, CallStateEnum::CONFIRMED));
  clock.advance(10ms);
  // Sends one live feed entry. Monitor data is attached when a manager id or an action is given,
  // so the manager id may be missing or empty while the action is there.
  auto pushed = [&](std::optional<QString> owner, std::optional<QString> managerId,
                    std::optional<graphql::MonitorWhisperBargeAction> action) {
    graphql::ExternalCallSubscription e;
    e.id = "lf-1";
    e.userId = owner;
    if (managerId || action) {
      graphql::MonitorWhisperBarge m;
      m.managerId = managerId;
      m.mode = graphql::MonitorWhisperBargeMode::WHISPER;
      m.action = action;
      e.monitorWhisperBarge = m;
    }
    Q_EMIT feeds.externalCall(e);
    clock.advance(1ms);
  };
  // Someone else's call: not ours. Monitor data without a manager id: ignored.
  pushed(QStringLiteral("u-2"), std::nullopt, std::nullopt);
  // The owner "u-2" is not the signed-in "u-1".
  EXPECT_FALSE(bloc->currentLiveFeed());
  states.clear();
  pushed(QStringLiteral("u-1"), QString(), graphql::MonitorWhisperBargeAction::INIT);
  EXPECT_TRUE(call->mwbParticipants.empty());
  EXPECT_TRUE(states.isEmpty());
  // The entry is ours and is kept as the current one, even though its monitor data was of no use.
  ASSERT_TRUE(bloc->currentLiveFeed());
  // A manager joins (the call is confirmed: connected), then hangs up.
  pushed(QStringLiteral("u-1"), QStringLiteral("m-1"), graphql::MonitorWhisperBargeAction::INIT);
  ASSERT_EQ(call->mwbParticipants.size(), 1u);
  // The mode arrives as the type of the GraphQL schema and is stored as the type of the SIP layer.
  EXPECT_EQ(call->mwbParticipants[0].mode, sip::MonitorWhisperBargeMode::WHISPER);
  EXPECT_EQ(states, QStringList{"CallConnectedState"});
  pushed(QStringLiteral("u-1"), QStringLiteral("m-1"), graphql::MonitorWhisperBargeAction::HANGUP);
  // The hang-up names the same manager id, and that participant is removed again.
  EXPECT_TRUE(call->mwbParticipants.empty());
  // Without the signed-in user's id the record is dropped.
  bloc.reset();
  // A fresh machine holds no live feed entry, so the check below cannot see the one accepted
  // earlier.
  make();
  userId.reset();
  pushed(QStringLiteral("u-1"), std::nullopt, std::nullopt);
  EXPECT_FALSE(bloc->currentLiveFeed());
  // An announcement without its keys shows empty texts (once no call is shown).
  bloc->add(CallInitialEvent());
  // Called directly and not through the start of the manager. The pending data is an empty object,
  // so both keys are missing.
  core::spawn(bloc->handleNotification(), "test");
  clock.advance(1ms);
  const auto* note = bloc->state().as<CallInboundConnectingNotificationState>();
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->nameCaller.isEmpty());
  EXPECT_TRUE(note->number.isEmpty());
}

TEST_F(CallBlocTest, ChosenMicrophoneIsSwitchedOnlyDuringCalls) {
  // The manager selects the device on the engine.
  const QStringList& switched = engine.devices.selectedInputs;
  // The ids follow the pattern "id-" plus name, the same as the port below returns, so the manager
  // can find the device.
  engine.devices.deviceList = {{"id-Headset", "audioinput", "Headset"}, {"id-Desk mic", "audioinput", "Desk mic"}};
  // Returns nothing for another kind than audio input and for the unknown microphone, as when a
  // device has been unplugged.
  ports.getWebRTCDeviceId = [](const QString& name, const QString& kind) -> std::optional<QString> {
    if (kind != "audioinput" || name == "Unknown mic") return std::nullopt;
    return "id-" + name;
  };
  startRegistered();
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::UpdateInputDevice, "Headset");
  EXPECT_TRUE(switched.isEmpty());  // no call
  const auto call = incoming("mic-1");
  establish(call, "mic-1");
  for (const auto& pc : engine.connections) pc->connection = webrtc::PeerConnectionState::Connected;
  // The choice is passed on only during a call, so a call must be active before the events below
  // mean anything.
  ASSERT_TRUE(cm->hasActiveCalls());
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::UpdateInputDevice, "Headset");
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::SetNewAudioSettings, "Desk mic");
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::SetNewAudioDevicesOnCall, "");
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::SetNewAudioDevicesOnCall, "Unknown mic");
  Q_EMIT feeds.audioSettingEvent(AudioSettingEventKind::Other, "Headset");
  clock.advance(10ms);
  // Five events, two switches. The empty name would become "id-", the unknown one has no id, and
  // the kind Other is not about the microphone; none of them may appear here.
  EXPECT_EQ(switched, (QStringList{"id-Headset", "id-Desk mic"}));
}

TEST_F(CallBlocTest, MistypedParticipantNumberReadsAsEmpty) {
  startRegistered();
  // The number is a JSON number and not a text. It is read as empty, so the user gets the message
  // for a number that is too short and no exception is thrown.
  bloc->add(OnMakeCallEvent(Json{{"number", 2125550100}}));
  EXPECT_EQ(messages, QStringList{"Please enter at least 3 digits."});
  clock.advance(2000ms);
  // Not even an object, so there is no key to read. It is sent after the two-second guard, and the
  // second message shows that it was handled like an empty number.
  bloc->add(OnMakeCallEvent(Json::array()));
  EXPECT_EQ(messages.size(), 2);
  EXPECT_TRUE(newInvites().isEmpty());
}

TEST_F(CallBlocTest, DestroyedDuringTheRecordLookupItStopsQuietly) {
  startRegistered();
  const auto call = incoming("gone-1");
  recordFoundOnTry = 3;
  establish(call, "gone-1");
  ASSERT_TRUE(bloc->state().is<CallConfirmedState>());
  // The first query has come back empty, and the look-up is now waiting for its second try.
  ASSERT_EQ(recordQueries, 1);
  bloc.reset();
  // Covers the times of the tries at 200 and 400 ms. Neither happens, because the waiting look-up
  // must not touch a machine that is gone. The call itself is still held by the test, so its id
  // can be checked.
  clock.advance(1000ms);
  EXPECT_EQ(recordQueries, 1);
  EXPECT_TRUE(call->cdrCallId.isEmpty());
}

TEST_F(CallBlocTest, FailureWithTwoCallsShowsTheNewestConnected) {
  startRegistered();
  const auto a = incoming("ff-a");
  establish(a, "ff-a");
  const auto b = incoming("ff-b");
  states.clear();
  // The made event, unlike the one of the SIP layer, does lead to a state when there are two
  // calls: the machine shows the first call in the list as connected.
  bloc->add(CallFailedEvent(Json::object(), {}, b, cm->callList, CallStateEnum::FAILED));
  EXPECT_EQ(states, QStringList{"CallConnectedState"});
  EXPECT_EQ(bloc->state()->call, cm->callList.front());
  // The state is connected, but the call state inside it still names the event that caused it.
  EXPECT_EQ(bloc->state()->callState, CallStateEnum::FAILED);
  EXPECT_TRUE(messages.isEmpty());  // incoming
}

TEST_F(CallBlocTest, AFailedLookupLeavesTheNumberShown) {
  ports.lookups.findContactByPhoneNumber = [](CallPtr, std::optional<QString>,
                                              bool) -> QCoro::Task<std::optional<entities::Contact>> {
    // Thrown inside a coroutine, thus delivered when the machine awaits the look-up; the co_return
    // below it is what makes the lambda one.
    throw std::runtime_error("contacts query failed");
    co_return std::nullopt;
  };
  startRegistered();
  const auto call = incoming("nolookup-1");
  // The ringing call's lookup failed: still connecting, the caller's number shown, no contact.
  ASSERT_TRUE(bloc->state().is<CallConnectingState>());
  ASSERT_FALSE(bloc->state()->participants.empty());
  // The participant was built from the call alone, so the user still sees who is ringing.
  EXPECT_EQ(bloc->state()->participants.front().number, call->remote_identity());
  EXPECT_FALSE(call->contact());
}

TEST_F(CallBlocTest, TheApplicationHolderGetsTheStreamAndTheMessagesWithOneRecordPerCall) {
  BottomNavCubit tabs{CALLS};
  AppBloc app(AppBlocPorts{}, &tabs);
  AppFeeds appFeeds;
  // Declared after the application holder and the feeds that it works with, so it is destroyed
  // before them.
  CallAppBridge bridge(*cm, &app, appFeeds);
  // Replaces the fixture's whole set of application ports, so messages now reach the holder and no
  // longer the fixture's list. It must be in place before the machine is made.
  ports.app = bridge.sink();
  std::vector<CallStreamEvent> fed;
  QObject::connect(&appFeeds, &AppFeeds::callEvent, &context, [&](const CallStreamEvent& e) { fed.push_back(e); });
  std::vector<AppShowCallFailedEvent> failed;
  // The holder's stream carries several kinds of events; as() returns null for the others.
  QObject::connect(&app.stream(), &AppEventStream::event, &context, [&](const AppEventEnvelope& e) {
    if (const auto* f = e.as<AppShowCallFailedEvent>()) failed.push_back(*f);
  });
  startRegistered();
  const auto call = incoming("bridge-1");
  ASSERT_FALSE(fed.empty());
  EXPECT_EQ(fed[0].kind, CallStreamEvent::Kind::Inbound);
  ASSERT_TRUE(fed[0].call);
  EXPECT_EQ(fed[0].call->id, call->id);
  EXPECT_EQ(fed[0].call->remoteIdentity, "+2125550100");
  bloc->add(OnOpenKeypadCallEvent(call));
  EXPECT_EQ(fed.back().kind, CallStreamEvent::Kind::OpenKeypad);
  // Compares pointers, not contents: receivers can recognise a call by its record.
  EXPECT_EQ(fed.back().call, fed[0].call);  // the same record for the same call
  // A message of the machine reaches the application holder with that record.
  ports.app.showCallFailed("Please try again", call);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].message, "Please try again");
  EXPECT_EQ(failed[0].call, fed[0].call);
  // Declined: the end of the call reaches it too.
  bloc->add(OnDeclineCallEvent(call));
  clock.advance(1000ms);
  const auto last = fed.back().kind;
  // Either kind is accepted: what matters is that the end reaches the application after the
  // machine has already left the call.
  EXPECT_TRUE(last == CallStreamEvent::Kind::Failed || last == CallStreamEvent::Kind::Ended) << int(last);
}

}  // namespace
