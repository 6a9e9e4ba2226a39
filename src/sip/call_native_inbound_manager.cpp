#include "sip/call_native_inbound_manager.h"

#include "kestrelio_kit/kestrelio_kit.h"
#include "kestrelio_kit/sound_utils.h"
#include "loggers/log_output.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/peer_connection.h"
#include "sip/call.h"
#include "sip/call_manager.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/registration_manager.h"
#include "sip/ua.h"

#include <coroutine>

namespace sip {

namespace {

void log(const QString& text) { logger().i(QStringLiteral("CallNativeInboundManager: ") + text); }
QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
bool flag(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Resumes when the promise completes or when the limit passes; true when it completed.
class CompletionAwaiter {
 public:
  CompletionAwaiter(std::shared_ptr<CallNativeInboundManager::InviteCompleter> c, core::time::Millis limit)
      : c_(std::move(c)), limit_(limit) {}
  bool await_ready() const noexcept { return c_->completed; }
  void await_suspend(std::coroutine_handle<> h) {
    auto resumed = std::make_shared<bool>(false);
    auto once = [h, resumed] {
      if (std::exchange(*resumed, true)) return;
      h.resume();
    };
    c_->waiters.push_back(once);
    timer_ = core::time::singleShot(limit_, nullptr, once);
  }
  bool await_resume() {
    timer_.cancel();
    return c_->completed;
  }

 private:
  std::shared_ptr<CallNativeInboundManager::InviteCompleter> c_;
  core::time::Millis limit_;
  core::time::Timer timer_;
};

}  // namespace

NativeRegistrationHooks NativeRegistrationHooks::from(RegistrationManager& m) {
  NativeRegistrationHooks h;
  h.resetHandleAndroidNotfication = [&m] { m.resetHandleAndroidNotfication(); };
  h.resumeUnregisrationsAfterCallEnds = [&m] { m.resumeUnregisrationsAfterCallEnds(); };
  h.unregisterBeforeGoingInactive = [&m] { m.unregisterBeforeGoingInactive(); };
  h.registerForMobileBeforeCallNotfication = [&m] { m.registerForMobileBeforeCallNotfication(); };
  h.pauseRegistrationAttempts = [&m](bool pause) { m.setPauseRegistrationAttempts(pause); };
  return h;
}

void CallNativeInboundManager::InviteCompleter::complete(std::shared_ptr<Call> c) {
  if (completed) return;
  completed = true;
  call = std::move(c);
  for (auto& w : std::exchange(waiters, {})) w();
}

CallNativeInboundManager& CallNativeInboundManager::instance(Environment environment) {
  static CallNativeInboundManager* manager = [&] {
    auto* m = new CallNativeInboundManager(std::move(environment));
    m->initialize();
    return m;
  }();
  return *manager;
}

CallNativeInboundManager::CallNativeInboundManager(Environment environment) : env_(std::move(environment)) {
  isLoggedInAtCreation = loggedIn();
}

CallNativeInboundManager::~CallNativeInboundManager() {
  lifetime_.end();
  QObject::disconnect(events_);
  QObject::disconnect(callEvents_);
  for (auto& s : pollingSubscriptions)
    if (s) QObject::disconnect(s, nullptr, this, nullptr);
  if (initialized_) KestrelioKit::unregisterPollingCallback();
}

CallManager& CallNativeInboundManager::cm() const { return env_.callManager ? *env_.callManager : CallManager::instance(); }
CallConnectorService& CallNativeInboundManager::connector() const {
  return env_.connector ? *env_.connector : CallConnectorService::instance();
}
bool CallNativeInboundManager::uaRegistered() const { return cm().ua() && cm().ua()->isRegistered(); }

void CallNativeInboundManager::initialize() {
  if (initialized_) return;
  initialized_ = true;
  log(QStringLiteral("Initializing CallNativeInboundManager singleton isLoggedIn: ") + yesNo(loggedIn()) +
      " isRegistered: " + yesNo(uaRegistered()));
  events_ = connect(&KestrelioKit::onEvent(), &kit::CallEventStream::event, this,
                    [this](const std::optional<kit::CallEvent>& e) { onEvent(e); });
  // A plug-in action that came before its INVITE is carried out once the call
  // manager has the call; looked up on a later turn, after the report is done.
  callEvents_ = connect(&cm().callEvents(), &CallEventStream::published, this, [this](const bloc::CallEventPtr&) {
    QMetaObject::invokeMethod(this, [this] { onCallManagerEvent(); }, Qt::QueuedConnection);
  });
  KestrelioKit::registerPollingCallback(
      [this](const QString& uuid, const QString& callId, const std::optional<QString>& interactionId) {
        log(QStringLiteral("polling requested uuid: ") + uuid + " callId: " + callId +
            " interactionId: " + interactionId.value_or(QStringLiteral("null")));
        startCallConnectorPolling(uuid, callId);
      });
  core::spawn(KestrelioKit::notifyPollingCallbackReady(), "pollingCallbackReady");
}

void CallNativeInboundManager::onCallManagerEvent() {
  for (auto it = inviteCompleters.begin(); it != inviteCompleters.end(); ++it) {
    if (it.value()->completed) continue;
    if (auto call = findCallByUuid5(it.key())) {
      log(QStringLiteral("the call of ") + it.key() + " arrived");
      auto completer = it.value();
      completer->complete(call);
      return;  // the waiter may have changed the maps
    }
  }
}

void CallNativeInboundManager::onEvent(const std::optional<kit::CallEvent>& event) {
  if (!event) return;
  const auto u = event->body.find("uuidv5");
  if (u == event->body.end() || !u->is_string() || u->get<std::string>().empty()) {
    log(QStringLiteral("event without uuidv5 dropped: ") + kit::actionName(event->event));
    return;
  }
  const QString uuid = core::qstr(*u);
  const Json& body = event->body;
  log(QStringLiteral("event ") + kit::actionName(event->event) + " uuid: " + uuid +
      " body: " + QString::fromStdString(body.dump()));
  using kit::Event;
  switch (event->event) {
    case Event::actionCallIncoming:
    case Event::actionCallTimeout:
    case Event::actionCallToggleHold:
      break;
    case Event::actionCallAccept:
      if (flag(body, "answeredFromApp")) {
        log(QStringLiteral("accept skipped: answered from the app"));
        break;
      }
      core::spawn(acceptCall(uuid), "acceptCall");
      break;
    case Event::actionCallDecline:
      if (flag(body, "endedFromApp")) {
        log(QStringLiteral("decline skipped: ended from the app"));
        break;
      }
      core::spawn(declineCall(uuid), "declineCall");
      break;
    case Event::actionCallEnded:
      if (flag(body, "endedFromApp")) {
        log(QStringLiteral("end skipped: ended from the app"));
        break;
      }
      core::spawn(callEndedHandler(uuid), "callEndedHandler");
      break;
    case Event::actionCallToggleMute:
      core::spawn(callToggleMuteHandler(uuid, body), "toggleMute");
      break;
    case Event::actionCallToggleSpeaker:
      core::spawn(callToggleSpeakerHandler(uuid, body), "toggleSpeaker");
      break;
    case Event::actionCallToggleDmtf:
      sendDtmf(uuid);
      break;
    default:
      log(QStringLiteral("unhandled event ") + kit::actionName(event->event));
      break;
  }
}

std::shared_ptr<Call> CallNativeInboundManager::findCallByUuid5(const QString& uuid) const {
  for (const auto& c : cm().callList)
    if (c && c->uuid == uuid) return c;
  return nullptr;
}

std::shared_ptr<Call> CallNativeInboundManager::getSecondaryCall(const QString& uuid) const {
  for (const auto& c : cm().callList)
    if (c && c->uuid != uuid && c->state != CallStateEnum::ENDED && c->state != CallStateEnum::FAILED) return c;
  return nullptr;
}

QCoro::Task<std::shared_ptr<Call>> CallNativeInboundManager::waitForInvite(
    QString uuid, std::shared_ptr<InviteCompleter> completer) {
  auto alive = lifetime_.guard();
  const bool completed = co_await CompletionAwaiter(completer, kInviteWait);
  if (!alive) co_return std::shared_ptr<Call>();
  if (completed) co_return completer->call;
  if (!endedCalls.contains(uuid)) {
    log(QStringLiteral("no INVITE within 10 s for ") + uuid);
    handleTimeout(uuid);
  } else {
    log(QStringLiteral("time-out invalidated for ") + uuid + ": the call ended already");
  }
  co_return std::shared_ptr<Call>();
}

QCoro::Task<> CallNativeInboundManager::acceptCall(QString uuid) {
  auto alive = lifetime_.guard();
  log(QStringLiteral("acceptCall uuid: ") + uuid + " isLoggedIn: " + yesNo(loggedIn()) +
      " isRegistered: " + yesNo(uaRegistered()));
  acceptClicked.insert(uuid, true);
  hasPendingNotification = false;
  if (env_.registration.resetHandleAndroidNotfication) env_.registration.resetHandleAndroidNotfication();
  try {
    if (!uaRegistered()) co_await waitForRegistration();
    if (!alive) co_return;
    std::shared_ptr<Call> call = findCallByUuid5(uuid);
    if (!call) {
      auto completer = inviteCompleters.value(uuid);
      if (completer) {
        call = completer->completed ? findCallByUuid5(uuid) : co_await waitForInvite(uuid, completer);
      } else {
        completer = std::make_shared<InviteCompleter>();
        inviteCompleters.insert(uuid, completer);
        call = findCallByUuid5(uuid);
        if (call)
          completer->complete(call);
        else
          call = co_await waitForInvite(uuid, completer);
      }
    }
    if (!alive || !call) co_return;
    co_await safeAnswerCall(call);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("acceptCall failed: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> CallNativeInboundManager::declineCall(QString uuid) {
  auto alive = lifetime_.guard();
  log(QStringLiteral("declineCall uuid: ") + uuid + " isLoggedIn: " + yesNo(loggedIn()) +
      " isRegistered: " + yesNo(uaRegistered()));
  declineClicked.insert(uuid, true);
  hasPendingNotification = false;
  if (env_.registration.resetHandleAndroidNotfication) env_.registration.resetHandleAndroidNotfication();
  try {
    if (!uaRegistered()) co_await waitForRegistration();
    if (!alive) co_return;
    std::shared_ptr<Call> call = findCallByUuid5(uuid);
    auto completer = inviteCompleters.value(uuid);
    if (completer) {
      call = completer->completed ? findCallByUuid5(uuid) : co_await waitForInvite(uuid, completer);
    } else {
      completer = std::make_shared<InviteCompleter>();
      inviteCompleters.insert(uuid, completer);
      if (call)
        completer->complete(call);
      else
        call = co_await waitForInvite(uuid, completer);
    }
    if (!alive || !call) co_return;
    TerminateOptions busy;
    busy.status_code = 486;
    co_await call->hangup(busy);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("declineCall failed: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> CallNativeInboundManager::safeAnswerCall(std::shared_ptr<Call> call) {
  auto alive = lifetime_.guard();
  try {
    co_await KestrelioKit::prepareAudioSession();
  } catch (const std::exception& e) {
    log(QStringLiteral("prepareAudioSession failed: ") + QString::fromUtf8(e.what()));
  }
  co_await core::time::sleep(kAudioSessionSettle);
  if (!alive) co_return;
  if (cm().isFromTerminatedState()) {
    try {
      const bool ok = co_await KestrelioKit::verifyMicrophoneAfterWebRTC();
      log(QStringLiteral("microphone verified: ") + yesNo(ok));
      co_await core::time::sleep(kMicrophoneSettle);
    } catch (const std::exception& e) {
      log(QStringLiteral("microphone check failed: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
  }
  const auto s = call->state;
  if (s == CallStateEnum::ACCEPTED || s == CallStateEnum::CONFIRMED || s == CallStateEnum::ENDED ||
      s == CallStateEnum::FAILED) {
    log(QStringLiteral("answer skipped: the call is ") + toString(s));
    co_return;
  }
  AnswerOptions options;
  options.mediaConstraints = Json{{"audio",
                                   {{"echoCancellation", true},
                                    {"noiseSuppression", true},
                                    {"autoGainControl", true},
                                    {"channelCount", 2}}},
                                  {"video", false}};
  try {
    co_await call->answer(options);
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (text.contains("INVALID_STATE_ERROR") || text.contains("InvalidStateError") ||
        dynamic_cast<const InvalidStateError*>(&e))
      log(QStringLiteral("the call was answered at SIP level already"));
    else
      log(QStringLiteral("answer failed (") + QString::fromLatin1(typeid(e).name()) + "): " + text);
  }
}

QCoro::Task<> CallNativeInboundManager::callEndedHandler(QString uuid) {
  auto alive = lifetime_.guard();
  const auto call = findCallByUuid5(uuid);
  const auto secondary = getSecondaryCall(uuid);
  if (!call) {
    if (!cm().hasActiveCalls()) {
      clearMaps();
      maybeUnregister();
    }
  } else {
    // The record may leave the call manager before the hang-up's last step.
    core::spawn([](std::shared_ptr<Call> c) -> QCoro::Task<> { co_await c->hangup(TerminateOptions{}); }(call), "hangup");
  }
  if (secondary) {
    const QString id = secondary->uuid;
    try {
      // Named, not a temporary of the co_await: this compiler destroys such
      // temporaries twice.
      std::function<QCoro::Task<>()> takeOffHold = [id]() { return KestrelioKit::holdCall(id, false); };
      co_await KestrelioKit::performCallKitOperation(std::move(takeOffHold));
    } catch (const std::exception& e) {
      log(QStringLiteral("holdCall failed: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
  }
  co_await core::time::sleep(kEndDelay);
  if (!alive) co_return;
  Json args = Json::object();
  args["id"] = uuid.toStdString();
  args["endFromApp"] = true;
  args["endedFromApp"] = true;
  try {
    co_await KestrelioKit::endCall(args);
  } catch (const std::exception& e) {
    log(QStringLiteral("endCall failed: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> CallNativeInboundManager::callToggleMuteHandler(QString uuid, Json body) {
  const auto call = findCallByUuid5(uuid);
  if (!call) {
    log(QStringLiteral("mute: no call for ") + uuid);
    co_return;
  }
  const bool wanted = flag(body, "isMuted");
  const bool sessionMuted = call->session && call->session->isMuted().value("audio", false);
  if (wanted && sessionMuted) co_return;
  if (call->isMuted() || wanted) {
    if (wanted)
      call->mute();
    else
      call->unmute();
  }
}

QCoro::Task<> CallNativeInboundManager::callToggleSpeakerHandler(QString uuid, Json body) {
  auto alive = lifetime_.guard();
  const auto call = findCallByUuid5(uuid);
  if (!call) {
    log(QStringLiteral("speaker: no call for ") + uuid);
    co_return;
  }
  if (!call->isConfirmed) {
    log(QStringLiteral("speaker: the call is not confirmed"));
    co_return;
  }
  if (!call->isSpeakerReady) {
    log(QStringLiteral("speaker: the call's speaker is not ready"));
    co_return;
  }
  if (flag(body, "speakerFromApp")) co_return;  // our own request echoed
  webrtc::PeerConnection* pc = call->session ? call->session->connection() : nullptr;
  if (call->direction == CallDirectionEnum::OUTBOUND && pc) {
    const bool enabled = flag(body, "isEnabled");
    call->isSpeakerEnabled = enabled;
    // Each track gets its own state back: a muted call stays muted.
    std::vector<std::pair<webrtc::TrackPtr, bool>> tracks;
    for (const auto& sender : pc->senders())
      if (auto t = sender ? sender->track() : nullptr) {
        tracks.emplace_back(t, t->enabled());
        t->setEnabled(false);
      }
    bool failed = false;
    try {
      co_await core::time::sleep(kSpeakerSettle);
      if (!alive) co_return;
      co_await KestrelioKit::setSpeaker(call->uuid, enabled);
      co_await core::time::sleep(kSpeakerSettle);
    } catch (const std::exception& e) {
      log(QStringLiteral("setSpeaker failed: ") + QString::fromUtf8(e.what()));
      failed = true;
    }
    if (failed) {
      try {
        co_await KestrelioKit::setSpeaker(call->uuid, enabled);
      } catch (const std::exception& again) {
        log(QStringLiteral("setSpeaker failed again: ") + QString::fromUtf8(again.what()));
      }
    }
    for (const auto& [track, wasEnabled] : tracks) track->setEnabled(wasEnabled);
  }
  log(QStringLiteral("speaker toggled for ") + uuid);
}

void CallNativeInboundManager::sendDtmf(const QString& uuid) { (void)findCallByUuid5(uuid); }

void CallNativeInboundManager::startCallConnectorPolling(const QString& uuid, const QString& callId) {
  if (acceptClicked.value(uuid) || declineClicked.value(uuid)) {
    log(QStringLiteral("no polling for ") + uuid + ": the user acted already");
    return;
  }
  if (auto old = pollingSubscriptions.take(uuid)) QObject::disconnect(old, nullptr, this, nullptr);
  CallConnectorStream* stream = connector().startPolling(callId);
  pollingSubscriptions.insert(uuid, stream);
  connect(stream, &CallConnectorStream::status, this, [this, uuid, callId](CallConnectorStatus s) {
    log(QStringLiteral("connector status uuid: ") + uuid + " callId: " + callId + " status: " + callConnectorStatusName(s));
    switch (s) {
      case CallConnectorStatus::answered:
        if (!acceptClicked.value(uuid) && !declineClicked.value(uuid)) handleCallAnsweredElsewhere(uuid);
        break;
      case CallConnectorStatus::timeout:
        stopCallConnectorPolling(uuid);
        break;
      default:
        break;
    }
  });
  initRegCompleter();
}

void CallNativeInboundManager::stopCallConnectorPolling(const QString& uuid) {
  if (auto stream = pollingSubscriptions.take(uuid)) QObject::disconnect(stream, nullptr, this, nullptr);
  inviteCompleters.remove(uuid);
}

void CallNativeInboundManager::handleCallAnsweredElsewhere(const QString& uuid) {
  hasPendingNotification = false;
  if (env_.registration.resetHandleAndroidNotfication) env_.registration.resetHandleAndroidNotfication();
  if (acceptClicked.value(uuid) || declineClicked.value(uuid)) return;
  stopCallConnectorPolling(uuid);
  endedCalls.insert(uuid, true);
  maybeUnregister();
  endCall(uuid, 200);
  declineClicked.remove(uuid);
}

CallEndReason CallNativeInboundManager::endReasonFor(int code) {
  switch (code) {
    case 403: case 486: case 600: case 603: return CallEndReason::declined;
    case 408: case 480: case -2: return CallEndReason::unanswered;
    case -4: return CallEndReason::declinedElsewhere;
    case -3: return CallEndReason::answeredElsewhere;
    case 487: case -1: return CallEndReason::remoteEnded;
    default: return code >= 400 ? CallEndReason::failed : CallEndReason::remoteEnded;
  }
}

void CallNativeInboundManager::endCall(const QString& uuid, int statusCode) {
  const CallEndReason reason = endReasonFor(statusCode);
  log(QStringLiteral("endCall uuid: ") + uuid + " status: " + QString::number(statusCode) + " reason: " +
      toString(reason) + " (" + QString::number(int(reason)) + ")");
  endedCalls.insert(uuid, true);
  declineClicked.remove(uuid);
  maybeUnregister();
}

void CallNativeInboundManager::maybeUnregister(bool clear) {
  const bool active = cm().hasActiveCalls();
  log(QStringLiteral("maybeUnregister() hasActiveCalls: ") + yesNo(active) +
      " inviteCompleters: " + QString::number(inviteCompleters.size()));
  if (!inviteCompleters.isEmpty()) {
    log(QStringLiteral("maybeUnregister() SKIPPED - pending incoming calls detected"));
    return;
  }
  if (active) return;
  if (env_.registration.resumeUnregisrationsAfterCallEnds) env_.registration.resumeUnregisrationsAfterCallEnds();
  if (env_.registration.unregisterBeforeGoingInactive) env_.registration.unregisterBeforeGoingInactive();
  if (clear) clearMaps();
}

void CallNativeInboundManager::clearMaps() {
  hasPendingNotification = false;
  for (auto& s : pollingSubscriptions)
    if (s) QObject::disconnect(s, nullptr, this, nullptr);
  pollingSubscriptions.clear();
  inviteCompleters.clear();
  acceptClicked.clear();
  declineClicked.clear();
  endedCalls.clear();
  // The polling callback stays: it is registered only once, and later calls
  // still need their answered-elsewhere check.
}

void CallNativeInboundManager::handleTimeout(const QString& uuid) {
  if (cm().hasActiveCalls()) return;
  core::spawn(CallFailPlayerUtil::playErrorTone(), "playErrorTone");
  maybeUnregister(false);
  core::spawn(callEndedHandler(uuid), "callEndedHandler");
  QMetaObject::invokeMethod(
      this,
      [this, uuid] {
        if (!cm().hasActiveCalls() && !endedCalls.contains(uuid))
          endCall(uuid, 1);
        else
          loggers::printLine(QStringLiteral("CallNativeInboundManager: call ") + uuid + " was answered or ended already");
      },
      Qt::QueuedConnection);
  if (env_.registration.pauseRegistrationAttempts) env_.registration.pauseRegistrationAttempts(false);
}

void CallNativeInboundManager::initRegCompleter() {
  log(QStringLiteral("initRegCompleter"));
  registrationCompleted = false;
  if (uaRegistered())
    registrationCompleted = true;
  else if (env_.registration.registerForMobileBeforeCallNotfication)
    env_.registration.registerForMobileBeforeCallNotfication();
}

QCoro::Task<> CallNativeInboundManager::waitForRegistration() {
  log(QStringLiteral("waitForRegistration isRegistered: ") + yesNo(registrationCompleted));
  // The state kept here never leaves REGISTERED, so there is nothing to wait for.
  registrationCompleted = true;
  co_return;
}

}  // namespace sip
