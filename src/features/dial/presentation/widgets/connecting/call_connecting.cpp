/*
 * Builds the two cards shown while a call is not yet answered, entirely in their constructors,
 * from one call state. CallConnectingView first copies the facts, the call list, the header and
 * the queue name into its members, then lays out the card from top to bottom; buttonRow() and
 * holdCard() read those members, so they can only run after they are set. Taps do not change the
 * view: their handlers capture the ports by address and the calls by value, and go through
 * afterFrame. The ports object must therefore outlive the view and its pending callbacks. The
 * notification view works from the announced number and name, and sends nothing.
 */
#include "features/dial/presentation/widgets/connecting/call_connecting.h"

#include "components/style.h"
#include "components/tween.h"
#include "features/dial/presentation/widgets/badges/add2call_connecting_hold_badge.h"
#include "components/icon_tap.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/dial/presentation/widgets/entity_widget/entity_widget.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

QString connectingHeader(const CallFacts& call) {
  if (!call.call || !call.isInbound()) return QStringLiteral("CONNECTING...");
  return call.isQueueCall ? QStringLiteral("QUEUE CALL") : QStringLiteral("INBOUND DIRECT CALL");
}

namespace {

// The card of a connecting view inside its margins, with its column.
QVBoxLayout* cardIn(QWidget* view, QVBoxLayout* outer) {
  // The box takes stretch 1 in the outer layout, so a widget added to it later, such as the hold
  // card, sits below at its own height. The returned column is installed on the card itself, which
  // is why callers get the card back with column->parentWidget().
  auto* cardBox = new QWidget(view);
  auto* margins = new QVBoxLayout(cardBox);
  margins->setContentsMargins(S::cardMargin, S::cardMargin, S::cardMargin, S::cardMarginBottom);
  auto* card = new DarkCard(cardBox);
  margins->addWidget(card);
  outer->addWidget(cardBox, 1);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, S::connectingHeaderTop, 0, 0);
  column->setSpacing(0);
  return column;
}

// The avatar row: a lead gap, the ringed avatar, a gap and the info button.
QLayout* avatarRow(const models::Participant* party, Tween* ring, std::function<void()> info, QWidget* parent) {
  // The row has no parent until the caller's addLayout adopts it. Equal stretches at both ends
  // centre the group, and the lead gap counts as part of that group, which moves the avatar to the
  // right by half the gap.
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  row->addSpacing(S::avatarLead);
  row->addWidget(ringedAvatar(party, S::callerAvatar, ring, parent));
  row->addSpacing(S::avatarInfoGap);
  row->addWidget(infoButton(std::move(info), parent), 0, Qt::AlignVCenter);
  row->addStretch(1);
  return row;
}

ElidedLabel* centred(const QString& text, const AppTextStyle& style, const char* name, QWidget* parent) {
  auto* l = new ElidedLabel(text, style, Qt::AlignHCenter, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

CallConnectingView::CallConnectingView(const bloc::CallBlocState& state, const InCallPorts& ports, Tween* ring,
                                       QWidget* parent)
    : QWidget(parent), ports_(ports) {
  setObjectName(QStringLiteral("callConnecting"));
  // The ring is optional; when there is one, each build sets it looping before the avatar is made
  // with it.
  if (ring) ring->loop();
  const bloc::CallState& base = state.base();
  call_ = ports_.facts(base.call);
  calls_ = base.calls;
  header_ = connectingHeader(call_);
  // Points into the state's own list, and is null when there are no participants yet; the name and
  // number lines then get empty text.
  const models::Participant* caller = base.participants.empty() ? nullptr : &base.participants.front();
  // Asked only when there is a call and the port is set. An empty result hides the queue line and
  // also takes part in choosing the decline button in buttonRow().
  queueName_ = call_.call && ports_.queueNameByCallId ? ports_.queueNameByCallId(call_.sessionId) : QString();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QVBoxLayout* column = cardIn(this, outer);
  QWidget* card = column->parentWidget();
  column->addWidget(headerText(header_, QStringLiteral("Connecting header"), card));
  column->addStretch(1);
  // &ports_ is the address of the object the reference is bound to, not of a member of this view,
  // so the copies of h in the tap handlers do not depend on the view staying alive.
  const InCallHandlers h{&ports_, call_.call};
  column->addLayout(avatarRow(caller, ring, [h] { h.handleOpenParticipants(); }, card));
  column->addSpacing(S::avatarInfoGap / 2);
  const QString name = caller ? partyName(*caller) : QString();
  column->addWidget(centred(name, AppInCallText::callerName(), "name", card));
  column->addWidget(centred(caller ? caller->formattedPhoneNumber : QString(), AppInCallText::callerNumber(!name.isEmpty()),
                            "number", card));
  if (!queueName_.isEmpty()) {
    // A queue named Sales gives "(Q - Sales)".
    queueLine_ = QStringLiteral("(Q - ") + queueName_ + QLatin1Char(')');
    column->addWidget(centred(queueLine_, AppInCallText::queueName(), "queueName", card));
  }
  column->addWidget(entityWidget(bool(call_.call), base.participants, card), 0, Qt::AlignHCenter);
  column->addSpacing(calls_.size() <= 1 ? S::tileRowGapOneCall : S::tileRowGapMore);
  auto* tiles = new QHBoxLayout;
  tiles->setContentsMargins(S::buttonRowSide, 0, S::buttonRowSide, 0);
  tiles->setSpacing(0);
  auto* mute = actionButton(QStringLiteral("assets/images/ic_mute32.svg"), [h] { afterFrame([h] { h.handleMute(); }); },
                            call_.isMuted, card);
  mute->setObjectName(QStringLiteral("muteTile"));
  tiles->addWidget(mute, 1);
  tiles->addWidget(verticalDivider(S::tileDivider, card), 0, Qt::AlignVCenter);
  auto* keypad = actionButton(QStringLiteral("assets/images/ic_grid32.svg"),
                              [h] { afterFrame([h] { h.handleOpenKeypad(); }); }, false, card);
  keypad->setObjectName(QStringLiteral("keypadTile"));
  tiles->addWidget(keypad, 1);
  column->addLayout(tiles);
  column->addSpacing(S::buttonRowGap);
  column->addWidget(buttonRow(card));
  column->addStretch(1);
  column->addWidget(speakerAndVoicemailDropBar(ports_, call_, S::dropBarHeightConnecting, card));
  // Goes into the outer layout, not the card's column, so it appears under the card. There is none
  // for a single call.
  if (QWidget* hold = holdCard()) outer->addWidget(hold);
}

// Lays out one centred end button for an outgoing call or no call, and answer on the left with a
// decline button on the right for an incoming one. The handlers hold the ports pointer and a copy
// of the facts instead of this view, because they run later, when a new state may already have
// replaced it.
QWidget* CallConnectingView::buttonRow(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("buttonRow"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(S::buttonRowSide, 0, S::buttonRowSide, 0);
  row->setSpacing(0);
  const InCallPorts* p = &ports_;
  const CallFacts call = call_;
  if (!call.call || !call.isInbound()) {
    row->addStretch(1);
    row->addWidget(endCallButton(
        [p, call] {
          afterFrame([p, call] {
            if (call.call) p->send(bloc::OnHangupCallEvent(call.call));
          });
        },
        S::outboundEndSize, box));
    row->addStretch(1);
    return box;
  }
  // Unlike the other buttons, this one looks up the current call when the callback runs, so it
  // accepts the call that is current then and sends nothing if that call has gone.
  row->addWidget(answerCallButton([p] {
    afterFrame([p] {
      if (CallPtr now = p->currentState().base().call) p->send(bloc::OnAcceptCallEvent(now));
    });
  }, box));
  row->addStretch(1);
  // A queue name or a non-empty mwbMode gives the ignore button; an incoming call with neither
  // gives the send-to-voicemail button. Both run the same steps and differ only in the button
  // shown.
  if (!queueName_.isEmpty() || !call.mwbMode.isEmpty()) {
    row->addWidget(ignoreButton(
        [p, call] {
          afterFrame([p, call] {
            // A monitoring leg without its participant yet is declined like any call.
            if (call.isMWBParticipantAdded()) p->hangUpMwb(call.call, call.mwbParticipants.front());
            else if (call.call) p->send(bloc::OnDeclineCallEvent(call.call));
          });
        },
        false, box));
  } else {
    row->addWidget(endCallSendToVoicemailButton(
        [p, call] {
          afterFrame([p, call] {
            // The check must come before front(), which needs a non-empty participant list.
            if (call.isMWBParticipantAdded()) p->hangUpMwb(call.call, call.mwbParticipants.front());
            else if (call.call) p->send(bloc::OnDeclineCallEvent(call.call));
          });
        },
        box));
  }
  return box;
}

// Returns null unless there are at least two calls, a current one among the facts, and no
// conference. The other call is taken from the end of the list, so the card relies on the order of
// the state's calls.
QWidget* CallConnectingView::holdCard() {
  if (calls_.size() < 2 || !call_.call || call_.isConferenced) return nullptr;
  const CallPtr other = calls_.back();
  const CallFacts held = ports_.facts(other);
  const models::Participant* last = held.sessionParticipants.empty() ? nullptr : &held.sessionParticipants.back();
  const InCallPorts* p = &ports_;
  const CallPtr current = call_.call;
  Add2CallConnectingHoldBadge::Actions actions;
  // Merge is offered for a transfer and for an added call, swap only for a transfer: with
  // isAdd2Call alone the badge gets merge and hangUp, and swap stays empty.
  if (call_.isAttemptingTransfer || call_.isAdd2Call)
    actions.merge = [p, current] { afterFrame([p, current] { p->send(bloc::OnMergeCallEvent(current)); }); };
  if (call_.isAttemptingTransfer)
    actions.swap = [p, other] { afterFrame([p, other] { p->send(bloc::OnSwapCallEvent(other)); }); };
  // Decided when the card is built, not at the tap. An incoming call not yet confirmed is
  // declined; a confirmed or outgoing one is hung up.
  const bool decline = held.isInbound() && !held.isConfirmed;
  actions.hangUp = [p, other, decline] {
    afterFrame([p, other, decline] {
      if (decline) p->send(bloc::OnDeclineCallEvent(other));
      else p->send(bloc::OnHangupCallEvent(other));
    });
  };
  return new Add2CallConnectingHoldBadge(last ? partyName(*last) : QString(), last ? last->formattedPhoneNumber : QString(),
                                         std::move(actions), call_, this);
}

CallInboundNotificationConnectingView::CallInboundNotificationConnectingView(const bloc::CallBlocState& state,
                                                                             Tween* ring, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("callInboundNotificationConnecting"));
  if (ring) ring->loop();
  // Null when the state is of another kind; number and name are then empty and the first
  // participant supplies both.
  const auto* notification = state.as<bloc::CallInboundConnectingNotificationState>();
  const QString number = notification ? notification->number : QString();
  const QString nameCaller = notification ? notification->nameCaller : QString();
  const auto& parties = state.base().participants;
  const models::Participant* party = parties.empty() ? nullptr : &parties.front();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = cardIn(this, outer);
  QWidget* card = column->parentWidget();
  column->addWidget(headerText(QStringLiteral("INBOUND DIRECT CALL"), QStringLiteral("Connecting header"), card));
  column->addStretch(1);
  column->addLayout(avatarRow(party, ring, [] {}, card));
  column->addSpacing(S::avatarInfoGap / 2);
  const QString partyFullName = party ? partyName(*party) : QString();
  // The announced name wins over the participant's. With "Ann" announced and "Ann Lee" as
  // participant, the line shows "Ann".
  const QString name = !nameCaller.isEmpty() ? nameCaller : partyFullName;
  column->addWidget(centred(name, AppInCallText::callerName(), "name", card));
  const QString shownNumber = !number.isEmpty() ? number : party ? party->formattedPhoneNumber : QString();
  // True when either source gives a name, so the number is styled as a second line under it. The
  // value is also kept as a property on the label, where it can be read back.
  const bool medium = !nameCaller.isEmpty() || !partyFullName.isEmpty();
  auto* numberLine = centred(shownNumber, AppInCallText::callerNumber(medium), "number", card);
  numberLine->setProperty("medium", medium);
  column->addWidget(numberLine);
  column->addSpacing(S::avatarInfoGap);
  column->addWidget(centred(QStringLiteral("Connecting..."), AppInCallText::connectingLine(), "connecting", card));
  column->addStretch(1);
  column->addSpacing(S::notificationBand);
}

}  // namespace dial
