/*
 * Lays out a connected call as a dark card holding the header, the parties, the control grid, the
 * end button and the voicemail bar, with a second card below for another call. The constructor
 * copies what it needs from one state and builds everything once; the code here never refreshes
 * the widgets from a later state. Taps go out through the ports, many of them deferred with
 * afterFrame, so those callbacks capture copies and guarded pointers instead of the view. The
 * ports are held by reference and must outlive the view and its pending callbacks.
 */
#include "features/dial/presentation/widgets/in_call/call_connected.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "features/dial/presentation/widgets/badges/add2call_connecting_hold_badge.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/dial/presentation/widgets/in_call/leave_conference_call.h"
#include "utils/phone_number_formatter.h"
#include "widgets/app_avatar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

namespace {

// A number that already carries an "Ext:" part is returned as it is; anything else goes through
// the formatter.
QString shownNumber(const QString& number) {
  if (number.contains(QLatin1String("Ext:"))) return number;
  return utils::PhoneNumberFormatter::getFormattedNumberStartingWithPlus(number);
}

ElidedLabel* line(const QString& text, const AppTextStyle& style, Qt::Alignment a, const char* name, QWidget* parent) {
  auto* l = new ElidedLabel(text, style, a, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A drop-voicemail button: a dark box with a border, the icon and the text.
class DropButton : public QAbstractButton {
 public:
  explicit DropButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("dropVoicemail"));
    setAccessibleName(QStringLiteral("Voicemail drop button"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Must stay equal to the height in sizeHint.
    setFixedHeight(S::dropBarHeight - 6);
  }
  QSize sizeHint() const override {
    // The width adds up what paintEvent draws: padding, icon, a gap of 8, the text, padding again.
    // The gap and the caption are repeated there, so change both places together or the text will
    // no longer fit.
    const QFontMetrics fm(ui::font(AppInCallText::dropButton()));
    return {2 * S::dropPaddingH + S::dropIcon + 8 + fm.horizontalAdvance(QStringLiteral("DROP VOICEMAIL")),
            S::dropBarHeight - 6};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::dropRadius, S::dropRadius);
    p.fillPath(path, ui::color(S::dropFill));
    p.setPen(QPen(ui::color(S::dropBorder), 1));
    p.drawPath(path);
    p.drawPixmap(S::dropPaddingH, (height() - S::dropIcon) / 2,
                 ui::icon(QStringLiteral("assets/images/ic_voicemail32.svg"), S::dropIcon, S::dropIcon, S::light,
                          devicePixelRatioF()));
    p.setFont(ui::font(AppInCallText::dropButton()));
    p.setPen(ui::color(AppInCallText::dropButton().color));
    // The text starts where the icon ends plus the gap of 8 that sizeHint counts.
    p.drawText(QRect(S::dropPaddingH + S::dropIcon + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("DROP VOICEMAIL"));
  }
};

}  // namespace

// Picks one of three layouts by the number of parties: one centred column, two columns side by
// side, or the first party with a count of the rest. Returns null when there are no parties, so
// the caller has to test the result. The caller may pass null for lines if it does not want the
// texts.
QWidget* participantLines(const CallFacts& call, QStringList* lines, QWidget* parent) {
  const auto& parties = call.sessionParticipants;
  if (parties.empty()) return nullptr;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("participantLines"));
  const models::Participant& first = parties.front();
  const QString name = partyName(first);
  const QString number = shownNumber(first.formattedPhoneNumber);
  // Records the label's own text as it is added, so the order of the add calls is the order of the
  // list.
  auto add = [lines](QVBoxLayout* l, ElidedLabel* label) {
    l->addWidget(label);
    if (lines) *lines << label->text();
  };
  if (parties.size() == 1) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A party without a name gets the number line alone, so the list then has one entry instead of
    // two.
    if (!name.isEmpty()) {
      const QString shown = call.isMWBParticipantAdded() ? QStringLiteral("You & ") + name : name;
      add(column, line(shown, AppInCallText::partyName(20), Qt::AlignHCenter, "name", box));
    }
    add(column, line(number, AppInCallText::partyNumber(20), Qt::AlignHCenter, "number", box));
    return box;
  }
  if (parties.size() == 2) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(S::columnsGap);
    const models::Participant& second = parties[1];
    // The first party's name and number are added before the second's, which gives a list of four
    // entries: name, number, name, number. An empty name still gets its line here, which keeps the
    // two columns level.
    for (auto [n, num] : {std::pair(name, number), std::pair(partyName(second), second.formattedPhoneNumber)}) {
      auto* column = new QVBoxLayout;
      column->setSpacing(2);
      add(column, line(n, AppInCallText::partyName(16), Qt::AlignHCenter, "name", box));
      add(column, line(num, AppInCallText::partyNumber(16), Qt::AlignHCenter, "number", box));
      row->addLayout(column, 1);
    }
    return box;
  }
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  add(column, line(name + QLatin1Char(' ') + first.formattedPhoneNumber, AppInCallText::partyName(18), Qt::AlignLeft,
                   "name", box));
  // The first party is already named above, so it is left out of the count: four parties read "& 3
  // others".
  add(column, line(QStringLiteral("& %1 others").arg(parties.size() - 1), AppInCallText::partyNumber(18), Qt::AlignLeft,
                   "others", box));
  return box;
}

// Returns a bar of the given height even when the button is not offered, so the controls above it
// stay in place.
QWidget* speakerAndVoicemailDropBar(const InCallPorts& ports, const CallFacts& call, int height, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("speakerAndVoicemailDropBar"));
  bar->setFixedHeight(height);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  // With no port, or no direction known, this is empty and compares unequal to "OUTBOUND" below.
  const auto liveFeed = ports.ownLiveFeedDirection ? ports.ownLiveFeedDirection() : std::nullopt;
  // Both ports must be set, the feature enabled and the call confirmed. Beyond that, an outgoing
  // call qualifies at once, while an inbound one needs the campaign flag or an outbound live feed.
  // A confirmed inbound campaign call therefore shows the button; a plain inbound call with no
  // feed direction does not.
  const bool shown = ports.showVoicemailDrop && ports.isVoicemailDropEnabled && ports.isVoicemailDropEnabled() &&
                     call.call && call.isConfirmed &&
                     (!call.isInbound() || call.isCampaignCall || liveFeed == QStringLiteral("OUTBOUND"));
  if (!shown) return bar;
  auto* button = new DropButton(bar);
  const InCallPorts* p = &ports;
  const QString platformCallId = call.orvixCallId;
  // The bar may be deleted before the deferred callback runs. The pointer then reads null and the
  // port is given a null window instead of a dangling one.
  QPointer<QWidget> context(bar);
  QObject::connect(button, &QAbstractButton::clicked, button, [p, platformCallId, context] {
    afterFrame([p, platformCallId, context] {
      if (p->showVoicemailDrop) p->showVoicemailDrop(context ? context->window() : nullptr, platformCallId);
    });
  });
  row->addWidget(button, 0, Qt::AlignCenter);
  return bar;
}

// The order matters: the call, the list of calls and the participants are read first because the
// builders below depend on them, and card_ must exist before header, partiesRow and buttonRow use
// it as their parent.
CallConnectedView::CallConnectedView(const bloc::CallBlocState& state, const InCallPorts& ports, QWidget* parent)
    : QWidget(parent), ports_(ports), state_(state) {
  setObjectName(QStringLiteral("callConnected"));
  const bloc::CallState& base = state_.base();
  // The facts are a snapshot taken at construction. Code that needs the live state asks the ports
  // again.
  call_ = ports_.facts(base.call);
  calls_ = base.calls;
  parties_ = base.participants;
  // The notes holder follows the call on screen.
  if (ports_.setNotesSessionId && !call_.orvixCallId.isEmpty()) ports_.setNotesSessionId(call_.orvixCallId);
  if (ports_.checkIfCurrentCallIsQueueCall) ports_.checkIfCurrentCallIsQueueCall(call_.isQueueCall, call_.queueInteractionId);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* cardBox = new QWidget(this);
  auto* cardMargins = new QVBoxLayout(cardBox);
  cardMargins->setContentsMargins(S::cardMargin, S::cardMargin, S::cardMargin, S::cardMarginBottom);
  card_ = new DarkCard(cardBox);
  cardMargins->addWidget(card_);
  outer->addWidget(cardBox, 1);

  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header());
  if (call_.call && call_.isMWBParticipantAdded() && ports_.mwbBanner) {
    // The port may decline by returning null, in which case the card simply has no banner.
    if (QWidget* banner = ports_.mwbBanner(call_.call, card_)) column->addWidget(banner);
  }
  column->addWidget(partiesRow());
  column->addStretch(1);
  if (!state_.is<bloc::CallConferenceState>()) column->addSpacing(S::gridTopGap);
  // The last flag tells the grid that a second call exists, which turns off adding and
  // transferring.
  grid_ = new CallControlGrid(ports_, call_, calls_.size() >= 2, card_);
  column->addWidget(grid_);
  column->addWidget(buttonRow());
  column->addWidget(speakerAndVoicemailDropBar(ports_, call_, S::dropBarHeight, card_));
  // The card for the other call goes into the outer layout, below the dark card and not inside it.
  // The dark card has the stretch, so it gives up the height.
  if (QWidget* hold = holdCard()) outer->addWidget(hold);
}

// Puts the record badge on the left and the timer on the right, with equal stretches around the
// title between them.
QWidget* CallConnectedView::header() {
  auto* box = new QWidget(card_);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(S::cardPadding, S::headerTop, S::cardPadding, 0);
  row->addWidget(new RecordBadge(ports_.recording.data(), ports_.isConnected, box), 0, Qt::AlignVCenter);
  row->addStretch(1);
  // A call held here says so: its far end hears nothing from us.
  if (call_.isOnHold)
    row->addWidget(headerText(QStringLiteral("CALL ON HOLD"), QStringLiteral("Call on hold header"), box));
  else
    row->addWidget(headerText(QStringLiteral("CALL IN PROGRESS"), QStringLiteral("Call in progress header"), box));
  row->addStretch(1);
  // The timer starts from the seconds already elapsed, so rebuilding the view in mid-call does not
  // restart it at zero.
  auto* timer = new CallTimerBadge(ports_.streams(), elapsedSeconds(call_), box);
  row->addWidget(timer, 0, Qt::AlignVCenter);
  return box;
}

// Builds the avatars, the name lines and the info button in one row. The avatars come from the
// state's participants while the lines come from the session participants in the call facts, so
// the two lists can differ in length and are tested separately.
QWidget* CallConnectedView::partiesRow() {
  auto* box = new QWidget(card_);
  box->setObjectName(QStringLiteral("partiesRow"));
  auto* row = new QHBoxLayout(box);
  // With two calls the padding is dropped to leave height for the second card.
  const int side = calls_.size() <= 1 ? S::partiesSide : 0;
  const int vertical = calls_.size() <= 1 ? S::partiesVertical : 0;
  row->setContentsMargins(side, vertical, side, vertical);
  row->setSpacing(0);
  // Adds the avatar at an index, or a stretch if the list is too short, so an empty participant
  // list is never indexed.
  auto image = [&](size_t index) {
    if (index >= parties_.size()) {
      row->addStretch(1);
      return;
    }
    QWidget* avatar = appAvatarContact(parties_[index], S::partyAvatar);
    avatar->setObjectName(QStringLiteral("partyAvatar"));
    avatar->setParent(box);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
  };
  if (call_.isConferenced) {
    image(0);
    // Only a conference of exactly two shows both faces; a larger one shows the first alone, in
    // line with the "others" text.
    if (parties_.size() == 2) image(1);
  } else {
    image(0);
    row->addSpacing(S::avatarGap);
  }
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  middle->addSpacing(1);
  QStringList lines;
  // The names are null when the session has no parties; the stretch then keeps the info button at
  // the right edge.
  if (QWidget* names = participantLines(call_, &lines, box)) middle->addWidget(names, 1);
  else middle->addStretch(1);
  // Kept as a dynamic property, which partyLines reads back.
  setProperty("partyLines", lines);
  // The empty test must come before front(). The button is offered just for an inbound call whose
  // first participant is anonymous.
  const bool anonymousInbound = call_.isInbound() && !parties_.empty() &&
                                parties_.front().participantType == models::ParticipantTypeEnum::Anonymous;
  if (anonymousInbound) {
    const int s = S::addToContactIcon;
    auto* add = new IconTap(QStringLiteral("assets/images/ic_add_to_contact.svg"), QSize(s, s), QSize(s, s),
                            std::nullopt, box);
    add->setObjectName(QStringLiteral("addToContactButton"));
    add->setAccessibleName(QStringLiteral("Add to contact button"));
    const InCallPorts* p = &ports_;
    // Copied now, so the tap does not depend on the participant list.
    const QString number = parties_.front().formattedPhoneNumber;
    QPointer<QWidget> context(box);
    connect(add, &QAbstractButton::clicked, add, [p, number, context] {
      if (p->addToContact) p->addToContact(context ? context->window() : nullptr, number);
    });
    middle->addWidget(add, 0, Qt::AlignVCenter);
  }
  middle->addSpacing(call_.sessionParticipants.size() == 1 ? S::infoGapOneParty : S::infoGapMore);
  // The lambda below copies this struct, and with it the call pointer, so the button keeps acting
  // on the call shown here.
  const InCallHandlers h{&ports_, call_.call};
  middle->addWidget(infoButton([h] { h.handleOpenParticipants(); }, box), 0, Qt::AlignVCenter);
  row->addLayout(middle, 1);
  return box;
}

QStringList CallConnectedView::partyLines() const { return property("partyLines").toStringList(); }

QWidget* CallConnectedView::buttonRow() {
  auto* box = new QWidget(card_);
  box->setObjectName(QStringLiteral("buttonRow"));
  auto* row = new QHBoxLayout(box);
  // A view without a parent is its own window and has no useful height during construction, so 700
  // stands in. The padding is worked out once and does not follow later resizing.
  const int windowHeight = window() && window() != this ? window()->height() : 700;
  const int pad = calls_.size() <= 1 ? int(windowHeight * S::buttonRowFraction) : S::buttonRowTwoCalls;
  row->setContentsMargins(0, pad, 0, pad);
  row->setSpacing(0);
  row->addStretch(1);
  const InCallPorts* p = &ports_;
  // Completing a transfer needs the second call as well as the transfer flag.
  if (call_.isAttemptingTransfer && calls_.size() >= 2) {
    CallPtr call = call_.call;
    row->addWidget(transferCallButton([p, call] { p->send(bloc::OnCompleteCallAttendedTransferCallEvent(call)); }, box));
  }
  if (call_.isAttemptingTransfer) row->addSpacing(S::transferGap);
  row->addWidget(endCallButton([this] { endCall(); }, S::endCallSize, box));
  row->addStretch(1);
  return box;
}

// Chooses by the kind of call: a conference opens the leave dialog, an added MWB participant is
// hung up first, and otherwise the current call is ended. The conference test comes first, so it
// wins when both flags hold.
void CallConnectedView::endCall() {
  const InCallPorts* p = &ports_;
  // A copy, because the view may be gone by the time the deferred callback runs.
  const CallFacts call = call_;
  afterFrame([p, call] {
    if (call.isConferenced) {
      showLeaveConferenceDialog(*p, call.call);
    } else if (call.isMWBParticipantAdded()) {
      p->hangUpMwb(call.call, call.mwbParticipants.front());
    } else if (CallPtr now = p->currentState().base().call) {
      p->send(bloc::OnHangupCallEvent(now));
    }
  });
}

// Builds the card for the other call, or returns null when there are fewer than two calls or the
// current one is conferenced. The last entry in the list is taken as the other call, and its last
// session participant supplies the name and number.
QWidget* CallConnectedView::holdCard() {
  if (calls_.size() < 2 || call_.isConferenced) return nullptr;
  const CallPtr other = calls_.back();
  const CallFacts held = ports_.facts(other);
  // Points into held, so it must not be used after this function returns.
  const models::Participant* last = held.sessionParticipants.empty() ? nullptr : &held.sessionParticipants.back();
  const InCallPorts* p = &ports_;
  const CallPtr current = call_.call;
  // Each action runs after the frame, and only while a call is still shown.
  auto later = [p](std::function<void()> fn) {
    return [p, fn = std::move(fn)] {
      afterFrame([p, fn] {
        if (p->currentState().base().call) fn();
      });
    };
  };
  Add2CallConnectingHoldBadge::Actions actions;
  // Otherwise merge stays an empty function. The merge event carries the current call, while swap
  // and hang-up carry the other one.
  if (call_.isInbound() || call_.isAttemptingTransfer || call_.isAdd2Call)
    actions.merge = later([p, current] { p->send(bloc::OnMergeCallEvent(current)); });
  actions.swap = later([p, other] { p->send(bloc::OnSwapCallEvent(other)); });
  // An answered or outgoing held call is ended; only an unanswered incoming one is declined.
  const bool decline = held.isInbound() && !held.isConfirmed;
  actions.hangUp = later([p, other, decline] {
    if (decline) p->send(bloc::OnDeclineCallEvent(other));
    else p->send(bloc::OnHangupCallEvent(other));
  });
  return new Add2CallConnectingHoldBadge(last ? partyName(*last) : QString(), last ? last->formattedPhoneNumber : QString(),
                                         std::move(actions), call_, this);
}

// Draws nothing itself; the visible surface comes from the child widgets.
void CallConnectedView::paintEvent(QPaintEvent*) {}

}  // namespace dial
