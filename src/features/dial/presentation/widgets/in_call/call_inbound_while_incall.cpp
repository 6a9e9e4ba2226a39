/*
 * Builds both cards once, in the constructor, from the state passed in, and has no path that
 * refreshes them afterwards apart from the badges' own updates. The facts of the ringing call are
 * stored in ringing_ first, because the upper card uses them to pick out the other call and the
 * lower card reads its participants and choices from them. Taps turn into bloc events sent through
 * the ports, so the ports object has to outlive the view.
 */
#include "features/dial/presentation/widgets/in_call/call_inbound_while_incall.h"

#include "components/icon_tap.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "widgets/app_avatar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

namespace {
// The object name is independent of the shown text, so a label can still be found when its text is
// empty.
ElidedLabel* text(const QString& t, const AppTextStyle& style, Qt::Alignment a, const char* name, QWidget* parent) {
  auto* l = new ElidedLabel(t, style, a, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
}  // namespace

CallInboundWhileIncallView::CallInboundWhileIncallView(const bloc::CallBlocState& state, const InCallPorts& ports,
                                                       QWidget* parent)
    : QWidget(parent), ports_(ports) {
  // ports_ is a reference member bound to the caller's object, not a copy, and the button handlers
  // below keep its address.
  setObjectName(QStringLiteral("callInboundWhileIncall"));
  const bloc::CallState& base = state.base();
  // The state's current call is taken as the ringing one. This has to precede both card builders,
  // which read ringing_.
  ringing_ = ports_.facts(base.call);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(upperCard(base.participants, base.calls));
  // Stretch 1 hands the spare height to the lower card, while the upper card stays at the height
  // its contents ask for.
  outer->addWidget(lowerCard(), 1);
}

QWidget* CallInboundWhileIncallView::upperCard(const std::vector<models::Participant>& participants,
                                               const std::vector<CallPtr>& calls) {
  auto* box = new QWidget(this);
  auto* margins = new QVBoxLayout(box);
  margins->setContentsMargins(S::cardMargin, S::cardMargin, S::cardMargin, S::cardMarginBottom);
  auto* card = new DarkCard(box);
  card->setObjectName(QStringLiteral("upperCard"));
  margins->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(S::cardPadding, S::cardPadding, S::cardPadding, S::cardPadding);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  // The badge keeps its fixed size even when it paints nothing, so the header text does not shift
  // when recording starts or stops.
  header->addWidget(new RecordBadge(ports_.recording.data(), ports_.isConnected, card), 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(headerText(QStringLiteral("CALL IN PROGRESS"), QStringLiteral("Call in progress header"), card));
  header->addStretch(1);
  // The call in progress is the one that is not ringing.
  int seconds = 0;
  // Takes the first non-null call that differs from the ringing one: with {ringing, null, B, C}
  // the count comes from B. If there is none, seconds stays 0 and the badge starts at 00:00.
  for (const CallPtr& c : calls)
    if (c && c != ringing_.call) {
      seconds = elapsedSeconds(ports_.facts(c));
      break;
    }
  // The count is only the starting value; later values arrive through the streams' timer signal.
  header->addWidget(new CallTimerBadge(ports_.streams(), seconds, card), 0, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(8);
  // Points into the caller's vector and is used only while the card is being built. With no
  // participants both labels are still created, but empty.
  const models::Participant* other = participants.empty() ? nullptr : &participants.back();
  const QString name = other ? partyName(*other) : QString();
  column->addWidget(text(name, AppInCallText::ringingName(), Qt::AlignLeft, "inProgressName", card));
  // Without a name the gap is left out, and the number's text style is told about the missing name
  // as well.
  if (!name.isEmpty()) column->addSpacing(S::nameNumberGap);
  column->addWidget(text(other ? other->formattedPhoneNumber : QString(), AppInCallText::ringingNumber(!name.isEmpty()),
                         Qt::AlignLeft, "inProgressNumber", card));
  return box;
}

QWidget* CallInboundWhileIncallView::lowerCard() {
  auto* box = new QWidget(this);
  auto* margins = new QVBoxLayout(box);
  margins->setContentsMargins(S::cardMargin, 0, S::cardMargin, S::cardMarginBottom);
  auto* card = new DarkCard(box);
  card->setObjectName(QStringLiteral("lowerCard"));
  margins->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, S::cardPadding, 0, S::choicesBottom);
  column->setSpacing(0);
  column->addWidget(headerText(QStringLiteral("INBOUND DIRECT CALL"), QStringLiteral("Inbound header"), card));
  column->addSpacing(S::cardPadding);
  // The first participant decides the avatar and the last one supplies the name and number. With a
  // single participant both pointers meet on the same entry; with two, the picture belongs to one
  // and the text to the other.
  const auto& parties = ringing_.sessionParticipants;
  const models::Participant* first = parties.empty() ? nullptr : &parties.front();
  const models::Participant* last = parties.empty() ? nullptr : &parties.back();
  auto* avatarRow = new QHBoxLayout;
  avatarRow->addStretch(1);
  avatarRow->addSpacing(S::avatarLead);
  // partyName() trims, so a participant whose name is only spaces counts as unnamed and gets the
  // default picture.
  const bool named = first && !partyName(*first).isEmpty();
  QWidget* avatar = named ? appAvatarContact(*first, S::ringingAvatar) : contactAvatar(QString(), S::ringingAvatar);
  avatar->setObjectName(named ? QStringLiteral("partyAvatar") : QStringLiteral("defaultAvatar"));
  avatar->setAccessibleName(QStringLiteral("Contact avatar"));
  avatar->setParent(card);
  avatarRow->addWidget(avatar);
  avatarRow->addSpacing(S::avatarInfoGap);
  // Copied by value into the click handler, since this local is gone by the time of a tap. It
  // carries the address of the ports and the ringing call.
  const InCallHandlers h{&ports_, ringing_.call};
  avatarRow->addWidget(infoButton([h] { h.handleOpenParticipants(); }, card), 0, Qt::AlignVCenter);
  avatarRow->addStretch(1);
  column->addLayout(avatarRow);
  column->addSpacing(S::cardPadding);
  column->addWidget(
      text(last ? partyName(*last) : QString(), AppInCallText::lowerCallerName(), Qt::AlignHCenter, "callerName", card));
  column->addSpacing(8);
  column->addWidget(text(last ? last->formattedPhoneNumber : QString(), AppInCallText::lowerCallerNumber(),
                         Qt::AlignHCenter, "callerNumber", card));
  column->addStretch(1);
  column->addWidget(choices(card));
  return box;
}

QWidget* CallInboundWhileIncallView::choices(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("choices"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The handlers capture the ports pointer and a copy of the facts instead of this, so a callback
  // postponed by afterFrame() does not touch the view's members.
  const InCallPorts* p = &ports_;
  const CallFacts ringing = ringing_;
  // Captures row and box by reference, so it may only be called while this function runs.
  auto divider = [&] {
    row->addSpacing(S::choiceDividerSpace);
    row->addWidget(verticalDivider(S::dividerDefaultHeight, box), 0, Qt::AlignVCenter);
    row->addSpacing(S::choiceDividerSpace);
  };
  row->addStretch(1);
  // The call is read from the current state at the moment of the tap, not from ringing_, and a
  // state without a call makes the tap do nothing.
  row->addWidget(customButton(QStringLiteral("END & ACCEPT"), QStringLiteral("assets/images/ic_endaccept.svg"),
                              [p] {
                                if (CallPtr now = p->currentState().base().call)
                                  p->send(bloc::OnEndCallAndAcceptCallEvent(now));
                              },
                              box),
                 0, Qt::AlignBottom);
  row->addStretch(1);
  divider();
  row->addStretch(1);
  // A monitoring leg with its participant leaves through its own holder; anything
  // else (a leg still without its participant included) is declined.
  auto turnAway = [p, ringing](bool onlyInbound) {
    // Two stages: turnAway(flag) fixes the flag and returns the click handler, which in turn
    // postpones the real work with afterFrame(). Unlike the two accept buttons, it acts on the
    // call captured when the view was built.
    return [p, ringing, onlyInbound] {
      afterFrame([p, ringing, onlyInbound] {
        // With onlyInbound set, a ringing call that is not inbound is left alone; without it the
        // direction does not matter.
        if (!ringing.call || (onlyInbound && !ringing.isInbound())) return;
        // front() needs a non-empty list, so this relies on isMWBParticipantAdded() being true
        // only when mwbParticipants has an entry.
        if (ringing.isMWBParticipantAdded()) p->hangUpMwb(ringing.call, ringing.mwbParticipants.front());
        else p->send(bloc::OnDeclineCallEvent(ringing.call));
      });
    };
  };
  // Queue and MWB calls get IGNORE, which acts on inbound calls only; other calls get SEND TO
  // VOICEMAIL. Both run the same turnAway() path, so the voicemail choice sends no event of its
  // own.
  if (ringing.isQueueCall || ringing.isMwb) row->addWidget(ignoreButton(turnAway(true), true, box), 0, Qt::AlignBottom);
  else row->addWidget(voicemailButton(turnAway(false), box), 0, Qt::AlignBottom);
  row->addStretch(1);
  divider();
  row->addStretch(1);
  // Here the current call is read inside the postponed callback, so the event carries the call
  // that is current then, not the one at the moment of the tap.
  row->addWidget(customButton(QStringLiteral("HOLD & ACCEPT"), QStringLiteral("assets/images/ic_holdaccept_new.svg"),
                              [p] {
                                afterFrame([p] {
                                  if (CallPtr now = p->currentState().base().call)
                                    p->send(bloc::OnHoldCallAndAcceptCallEvent(now));
                                });
                              },
                              box),
                 0, Qt::AlignBottom);
  row->addStretch(1);
  return box;
}

}  // namespace dial
