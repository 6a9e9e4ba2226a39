/*
 * Wraps one RTCSession with the flags, identity and operations the call manager works with. The
 * getters read the session afresh each time and give an empty, null or false value when there is
 * none. Work that goes on after a wait, or in a session callback, tests alive_ through a weak
 * pointer before it touches the record, because the record may be gone by then. The microphone and
 * the first call's speaker flag belong to the manager and are reached through one set of hooks
 * shared by all calls.
 */
#include "sip/call.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "sip/logger.h"
#include "sip/rtc_session.h"
#include "sip/rtc_session_refer.h"
#include "sip/sip_message.h"
#include "utils/contact_color.h"
#include "utils/name_parser.h"
#include "utils/phone_number_formatter.h"

#include <QRegularExpression>
#include <QUuid>

namespace sip {

namespace {

// Built at first use and shared by all calls; a later setHooks replaces the whole set.
Call::Hooks& hooks() {
  static Call::Hooks h;
  return h;
}


}  // namespace

QString toString(CallDirectionEnum direction) {
  return direction == CallDirectionEnum::INBOUND ? QStringLiteral("CallDirectionEnum.INBOUND")
                                                 : QStringLiteral("CallDirectionEnum.OUTBOUND");
}

void Call::setHooks(Hooks h) { hooks() = std::move(h); }

// direction is computed from the member session, not from the parameter, so session must stay
// declared before direction in the class. Without a session the call counts as OUTBOUND.
Call::Call(QString id_, std::shared_ptr<RTCSession> session_, bool voiceOnly_)
    : id(std::move(id_)),
      session(std::move(session_)),
      direction(session && session->direction == QLatin1String("incoming") ? CallDirectionEnum::INBOUND
                                                                            : CallDirectionEnum::OUTBOUND),
      voiceOnly(voiceOnly_) {}

// The same name gives the same UUID in every run, so distinct calls need distinct names.
QString Call::uuidFor(const QString& name) {
  return QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")), name)
      .toString(QUuid::WithoutBraces)
      .toUpper();
}

// Turns a failure into an empty text, just as an absent header does; the flags built on it
// therefore cannot tell an absent header from an empty one.
QString Call::inviteHeader(const QString& name) const {
  try {
    if (!session || !session->incomingInvite()) return {};
    return session->incomingInvite()->getHeader(name).value_or(QString());
  } catch (...) {
    return {};
  }
}

QString Call::orvixCallId() const {
  // A stored id wins over the INVITE header; an empty stored one counts as not set.
  if (storedOrvixCallId && !storedOrvixCallId->isEmpty()) return *storedOrvixCallId;
  return inviteHeader(QStringLiteral("X-Orvix-Call-Id"));
}
bool Call::isQueueCall() const { return !inviteHeader(QStringLiteral("X-Queue-Name")).isEmpty(); }
QString Call::queueName() const { return inviteHeader(QStringLiteral("X-Queue-Name")); }
QString Call::queueInteractionId() const { return inviteHeader(QStringLiteral("Interactionid")); }
bool Call::isMwb() const { return !inviteHeader(QStringLiteral("X-Mwb-Destcallid")).isEmpty(); }
QString Call::getMWBMode() const { return inviteHeader(QStringLiteral("X-Mwb-Mode")); }

// A user part under 7 characters comes back unchanged, so 1001 stays 1001. From 7 characters on it
// must be digits with an optional plus: 15551234567 becomes +15551234567, while a name such as
// reception gives an empty text.
QString Call::remote_identity() const {
  if (!session || !session->remoteIdentity) return {};
  const auto& user = session->remoteIdentity->uri().user;
  if (!user || user->isEmpty()) return {};
  if (user->size() < 7) return *user;
  static const QRegularExpression numeric(QStringLiteral("^\\+?\\d+$"));
  if (!numeric.match(*user).hasMatch()) return {};
  return user->startsWith(QLatin1Char('+')) ? *user : QLatin1Char('+') + *user;
}

QString Call::remote_display_name() const {
  if (!session || !session->remoteIdentity) return {};
  return session->remoteIdentity->displayName().value_or(QString());
}

QString Call::remoteFirstName() const {
  return utils::parseFullName(remote_display_name()).value(QStringLiteral("firstName"));
}
QString Call::remoteLastName() const {
  return utils::parseFullName(remote_display_name()).value(QStringLiteral("lastName"));
}

QString Call::participantNameOrNumber() const {
  if (session && !session->participants.empty()) {
    const auto& p = session->participants.front();
    // Ann with an empty last name leaves a trailing space, and two empty names leave a single
    // space. Trimming makes the first Ann and the second empty, which falls through to the number.
    const QString full = (p.firstName + QLatin1Char(' ') + p.lastName).trimmed();
    if (!full.isEmpty()) return full;
  }
  return remote_identity();
}

std::optional<QString> Call::remoteUri() const {
  if (!session || !session->remoteIdentity) return std::nullopt;
  return session->remoteIdentity->uri().toString();
}

// Looks at the local entry alone; whatever else the session reports about hold does not count.
bool Call::isOnHold() const { return session && session->isOnHold().value("local", false); }
bool Call::isMuted() const { return session && session->isMuted().value("audio", false); }
webrtc::PeerConnection* Call::peerConnection() const { return session ? session->connection() : nullptr; }

void Call::setInboundParticipant() {
  if (!session) return;
  const QString number = remote_identity();
  const QString formatted = utils::PhoneNumberFormatter::formatPhoneNumber(number);
  const QString joinedAt = core::DateTime::now().toIso8601String();
  Json data{{"number", number.toStdString()},
            {"firstName", remoteFirstName().toStdString()},
            {"lastName", remoteLastName().toStdString()},
            {"formattedPhoneNumber", formatted.toStdString()},
            {"participantType", "Anonymous"},
            {"joinedAt", joinedAt.toStdString()}};
  // The copy is taken before data is nested into it, so the inner object does not contain itself.
  Json map = data;
  map["data"] = data;
  session->participants = {models::Participant::fromJson(map)};
}

void Call::setContact(const std::optional<entities::Contact>& contact) {
  // Clearing the contact empties contact_ but leaves the session's participants as they are.
  contact_ = contact;
  if (!contact || !session) return;
  const QString number = remote_identity();
  const QString formatted = utils::PhoneNumberFormatter::formatPhoneNumber(number);
  const QString joinedAt = core::DateTime::now().toIso8601String();
  const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()).toStdString(); };
  const quint32 color =
      utils::ContactColor::getContactColor(contact->deeplinkUrl.value_or(QString()), contact->entity.value_or(QString()));
  // Leading zeros are put back to reach six hex digits: the value 0x00ff7f prints as ff7f and is
  // padded to 00ff7f.
  const QString colorText = QString::number(color, 16).rightJustified(6, QLatin1Char('0'));
  Json data{{"id", contact->id.toStdString()},
            {"number", number.toStdString()},
            {"firstName", text(contact->firstName)},
            {"entity", text(contact->entity)},
            {"lastName", text(contact->lastName)},
            {"phoneNumbers", Json::array({number.toStdString()})},
            {"emails", Json::array()},
            {"formattedPhoneNumber", formatted.toStdString()},
            {"participantType", "Contact"},
            {"joinedAt", joinedAt.toStdString()},
            {"contactId", contact->id.toStdString()},
            {"deeplinkUrl", text(contact->deeplinkUrl)},
            {"externalContactId", text(contact->externalContactId)},
            {"entityColor", colorText.toStdString()}};
  Json map{{"id", contact->id.toStdString()},
           {"number", number.toStdString()},
           {"firstName", text(contact->firstName)},
           {"lastName", text(contact->lastName)},
           {"formattedPhoneNumber", formatted.toStdString()},
           {"participantType", "Contact"},
           {"externalContactId", text(contact->externalContactId)},
           {"joinedAt", joinedAt.toStdString()},
           {"entity", text(contact->entity)},
           {"data", data}};
  auto participant = models::Participant::fromJson(map);
  // Set from the contact itself, so that an absent entity stays absent; the JSON above carries it
  // as an empty text.
  participant.entity = contact->entity;
  session->participants = {participant};
}

void Call::setTeammateAsParticipant(const models::Participant& participant) {
  if (session) session->participants = {participant};
}

bool Call::addMwbParticipant(const MwbParticipant& participant) {
  for (auto& p : mwbParticipants) {
    // A known destination call is overwritten in place. Its position matters, because the mode
    // getters read the first entry.
    if (p.destCallId == participant.destCallId) {
      p = participant;
      return false;
    }
  }
  mwbParticipants.push_back(participant);
  return true;
}

void Call::hold() {
  // Cleared even when there is no session to hold; a plain unhold sets it again after its delay.
  isSpeakerReady = false;
  if (hooks().firstCallSpeaker) {
    const auto speaker = hooks().firstCallSpeaker();
    logger().i(QStringLiteral("hold: speaker of the first call ") +
            (speaker ? (*speaker ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
  }
  if (!session) return;
  HoldOptions options;
  options.forConference = false;
  session->hold(options);
}

namespace {

// After an unhold: fresh audio tracks, and (for a plain unhold) the speaker a second later.
QCoro::Task<> afterUnhold(std::weak_ptr<RTCSession> weakSession, std::weak_ptr<bool> alive, Call* call,
                          bool speaker) {
  // The lock keeps the session for the whole refresh; a session already gone is skipped.
  if (auto s = weakSession.lock()) co_await s->refreshAudioTracks();
  if (!speaker) co_return;
  co_await core::time::sleep(std::chrono::milliseconds(1000));
  // call is a raw pointer and a second has passed, so it may be used only while alive_ still
  // exists.
  if (alive.lock()) call->isSpeakerReady = true;
}

}  // namespace

void Call::unhold(const std::optional<HoldOptions>& options) {
  if (!session) return;
  const std::weak_ptr<bool> alive = alive_;
  const std::weak_ptr<RTCSession> weakSession = session;
  // The session is captured weakly, so a callback kept by the session does not keep that session
  // alive.
  session->unhold(options.value_or(HoldOptions{}), [this, alive, weakSession] {
    core::spawn(afterUnhold(weakSession, alive, this, true), "unhold");
  });
}

void Call::unholdAfterMerge(const HoldOptions& options) {
  if (!session) return;
  const std::weak_ptr<bool> alive = alive_;
  const std::weak_ptr<RTCSession> weakSession = session;
  // Refreshes the audio as unhold does, but leaves isSpeakerReady as it is.
  session->unhold(options, [this, alive, weakSession] {
    core::spawn(afterUnhold(weakSession, alive, this, false), "unholdAfterMerge");
  });
}

void Call::refer(const QString& target) {
  if (!session) return;
  try {
    const auto subscriber = session->refer(target);
    // Not established: no REFER, and the call is left as it is.
    if (!subscriber) return;
    const std::weak_ptr<RTCSession> weakSession = session;
    subscriber->on<EventReferAccepted>([weakSession](const EventReferAccepted&) {
      // One step later: the NOTIFY is answered before our BYE goes out. Detached
      // rather than holding its own handle.
      core::time::singleShot(std::chrono::milliseconds(0), nullptr, [weakSession] {
        // The session may have ended, or been released, in the step between the NOTIFY and this
        // callback.
        if (const auto s = weakSession.lock(); s && !s->isEnded()) s->terminate();
      }).detach();
    });
  } catch (const std::exception& e) {
    logger().i(QStringLiteral("CallManager: blind transfer failed: ") + QString::fromUtf8(e.what()));
  }
}

bool Call::renegotiate(std::function<void(const std::shared_ptr<IncomingResponse>&)> done, bool iceRestart,
                       FreshMediaOptions options) {
  if (!session) return false;
  // Read before the renegotiation starts, since the flag may have changed by the time the answer
  // arrives.
  const bool wasOnHold = isOnHold();
  const std::weak_ptr<bool> alive = alive_;
  return session->renegotiate(
      [this, alive, wasOnHold, done = std::move(done)](const std::shared_ptr<IncomingResponse>& response) {
        // The hold is asked for before done runs, so the caller's callback comes after it. done
        // runs even when this record is gone.
        if (wasOnHold && alive.lock()) hold();
        if (done) done(response);
      },
      iceRestart, std::move(options));
}

void Call::mute(bool video) {
  if (session) session->mute(video);
}
void Call::unmute(bool video) {
  if (session) session->unmute(video);
}

QCoro::Task<void> Call::answer(AnswerOptions options) {
  // keep holds the session across the wait for the microphone. Nothing after that wait reads a
  // member, and a call that ended meanwhile is not answered. A microphone that gave no stream does
  // not stop the answer.
  const auto keep = session;
  if (hooks().ensureMediaStream) {
    auto stream = co_await hooks().ensureMediaStream();
    // The session opens its own microphone; this one only had to be granted.
    if (stream) stream->stop();
  }
  if (keep && !keep->isEnded()) co_await keep->answer(std::move(options));
}

QCoro::Task<void> Call::hangup(std::optional<TerminateOptions> options) {
  // The test and the setting of isHangingUp have no wait between them, so a second hangup on the
  // same thread finds one of the two flags set and leaves.
  if (isHangingUp || hangupCompleted) {
    logger().i(QStringLiteral("CallManager: hangup ignored (already ending/ended)"));
    co_return;
  }
  const std::weak_ptr<bool> alive = alive_;
  const auto keep = session;
  isHangingUp = true;
  logger().i(QStringLiteral("CallManager: hangup started"));
  try {
    if (keep && keep->localStream()) {
      for (const auto& track : keep->localStream()->audioTracks()) {
        // Caught per track, so that one failing track does not keep the others from being
        // silenced.
        try {
          if (track && track->enabled()) {
            track->setEnabled(false);
            logger().i(QStringLiteral("CallManager: audio track disabled"));
          }
        } catch (...) {
        }
      }
    }
    co_await core::time::sleep(std::chrono::milliseconds(200));
    logger().i(QStringLiteral("CallManager: terminating RTC session"));
    try {
      // A failed terminate is logged and the sequence still completes: hangupCompleted says that
      // the steps ran, not that the session accepted them.
      if (keep) keep->terminate(options.value_or(TerminateOptions{}));
    } catch (const std::exception& e) {
      logger().i(QStringLiteral("CallManager: session terminate failed: ") + QString::fromUtf8(e.what()));
    }
    co_await core::time::sleep(std::chrono::milliseconds(300));
  } catch (const std::exception& e) {
    logger().i(QStringLiteral("CallManager: hangup error: ") + QString::fromUtf8(e.what()));
  }
  // Half a second has passed since the start (200 ms and 300 ms); the flags may be written only if
  // the record still exists.
  if (!alive.lock()) co_return;
  hangupCompleted = true;
  isHangingUp = false;
  logger().i(QStringLiteral("CallManager: hangup completed"));
}

// Contacts are compared by id, after checking that both or neither are present, so no empty
// optional is dereferenced. Passing flags such as mute, speaker and hang-up progress do not take
// part.
bool Call::operator==(const Call& o) const {
  return id == o.id && session == o.session && direction == o.direction && state == o.state &&
         voiceOnly == o.voiceOnly && isConfirmed == o.isConfirmed &&
         contact_.has_value() == o.contact_.has_value() && (!contact_ || contact_->id == o.contact_->id) &&
         isMwb() == o.isMwb() && isQueueCall() == o.isQueueCall() && orvixCallId() == o.orvixCallId() &&
         cdrCallId == o.cdrCallId && mergedCdrCallId == o.mergedCdrCallId;
}

}  // namespace sip
