#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"

#include "bloc/bottom_nav_cubit.h"
#include "components/page_covers.h"
#include "features/dial/presentation/widgets/badges/call_badges.h"
#include "features/dial/presentation/widgets/badges/draggable_floating_action_button.h"
#include "resources/app_style.h"

#include <QRegion>
#include <algorithm>

namespace dial {

namespace {
// Where each card is first asked to stand in its area.
constexpr double kOutboundOffset = 20;
constexpr double kInboundOffset = 80;

bool isLive(const CallFacts& f) {
  return !f.isEnded && f.state != sip::CallStateEnum::ENDED && f.state != sip::CallStateEnum::FAILED;
}
}  // namespace

CallBadgeDecision decideCallBadge(bool dismissed, int tab, const bloc::CallBlocState& state, const InCallPorts& ports) {
  CallBadgeDecision d;
  const bloc::CallState& base = state.base();
  if (tab == bloc::KEYPAD || !base.call) return d;
  const CallFacts call = ports.facts(base.call);
  // After a call ended the layer is dismissed, but a call that is still live (the
  // other of two) keeps its badge.
  if (dismissed) {
    const bool listed = std::any_of(base.calls.begin(), base.calls.end(), [&](const CallPtr& c) { return c == base.call; });
    if (!listed || !isLive(call)) return d;
  }
  d.kind = call.isInbound() ? CallBadgeKind::inbound : CallBadgeKind::outbound;
  d.call = base.call;
  if (!base.participants.empty()) {
    d.name = base.participants.front().fullName();
    d.number = base.participants.front().formattedPhoneNumber;
  }
  return d;
}

CallBadgeOverlay::CallBadgeOverlay(core::bloc::StateHolder<bloc::CallBlocState>* calls,
                                   core::bloc::StateHolder<bloc::AppState>* app, core::bloc::StateHolder<int>* tab,
                                   const InCallPorts& ports, QWidget* parent)
    : FloatingCardLayer(parent), calls_(calls), app_(app), tab_(tab), ports_(ports) {
  setObjectName(QStringLiteral("CallBadgeOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  if (calls_) calls_->listen(this, [this](const bloc::CallBlocState&) { redraw(true); });
  if (app_) app_->listen(this, [this](const bloc::AppState&) { redraw(false); });
  if (tab_) tab_->listen(this, [this](const int&) { redraw(false); });
  // Queued: a cover being destroyed is gone from its window by then.
  connect(&ui::PageCovers::instance(), &ui::PageCovers::changed, this, [this] { followCovers(); }, Qt::QueuedConnection);
  redraw(true);
}

QWidget* CallBadgeOverlay::badge() const { return draggable_ ? draggable_->card() : nullptr; }

void CallBadgeOverlay::redraw(bool callStateChanged) {
  const bloc::CallBlocState state = calls_ ? calls_->state() : bloc::CallBlocState();
  const bool dismissed = app_ && app_->state().is(bloc::AppStateKind::BadgeDismissDialog);
  const int tab = tab_ ? tab_->state() : -1;
  const CallBadgeDecision d = decideCallBadge(dismissed, tab, state, ports_);
  if (d.kind == CallBadgeKind::none) {
    if (draggable_) draggable_->deleteLater();
    draggable_ = nullptr;
    shown_ = CallBadgeKind::none;
    shownCall_ = nullptr;
    hide();
    settle();
    return;
  }
  const InCallPorts* p = &ports_;
  const CallFacts call = ports_.facts(d.call);
  auto tap = [p] {
    if (p->navigateToKeypad) p->navigateToKeypad();
  };
  // Decline and hang-up leave a monitor/whisper/barge session through its own holder.
  auto end = [p, call](bool unanswered) {
    return [p, call, unanswered] {
      if (call.isMWBParticipantAdded()) p->hangUpMwb(call.call, call.mwbParticipants.front());
      else if (unanswered) p->send(bloc::OnDeclineCallEvent(call.call));
      else p->send(bloc::OnHangupCallEvent(call.call));
    };
  };
  QWidget* card = nullptr;
  if (d.kind == CallBadgeKind::inbound) {
    InboundCallBadge::Actions a;
    a.accept = [p, c = d.call] { p->send(bloc::OnAcceptCallEvent(c)); };
    a.merge = [p, c = d.call] { p->send(bloc::OnMergeCallEvent(c)); };
    a.decline = end(!call.isConfirmed);
    a.tap = tap;
    card = new InboundCallBadge(d.name, d.number, std::move(a), call, state.base().calls.size() >= 2);
  } else {
    card = new OutboundCallBadge(d.name, d.number, end(false), tap);
  }
  const bool fresh = !draggable_ || shown_ != d.kind;
  if (fresh) {
    if (draggable_) draggable_->deleteLater();
    const double offset = d.kind == CallBadgeKind::inbound ? kInboundOffset : kOutboundOffset;
    draggable_ = new DraggableFloatingActionButton(card, this, QPointF(0, offset), this);
    connect(draggable_, &DraggableFloatingActionButton::placed, this, &CallBadgeOverlay::updateMask);
    draggable_->show();
  } else {
    draggable_->setCard(card);
  }
  const bool changedCall = shownCall_ != d.call;
  shown_ = d.kind;
  shownCall_ = d.call;
  followCovers();
  updateMask();
  if ((callStateChanged || fresh || changedCall) && ports_.storeCallBadge) {
    const std::optional<models::Participant> first =
        call.sessionParticipants.empty() ? std::nullopt : std::optional(call.sessionParticipants.front());
    ports_.storeCallBadge(d.call, first, call.state, d.kind);
  }
}

void CallBadgeOverlay::followCovers() {
  // The card lies over the pages but under the drawer, the modal layer, sheets and
  // dialogs: while one of them is open the card waits under it.
  const bool wanted = shown_ != CallBadgeKind::none && !ui::PageCovers::covered(this);
  if (!wanted) {
    hide();
    settle();
    return;
  }
  show();
  raise();
  settle();
}

void CallBadgeOverlay::updateMask() {
  // Presses pass through wherever no card is.
  if (draggable_) setMask(QRegion(draggable_->geometry()));
  settle();
}

void CallBadgeOverlay::settle() {
  QRect now;
  if (draggable_ && shown_ != CallBadgeKind::none && !ui::PageCovers::coveredInPages(this)) {
    // Under the drawer or the home screen's modal layer the card waits hidden, and the
    // pages have the whole window, so that the cover among them fills it. Under a dialog,
    // a sheet or a drop-down list over the whole window the card waits hidden and keeps
    // its room: the page stays where it is, so a list opened from one of its fields stays
    // beside that field.
    if (ui::PageCovers::covered(this)) return;
    // A card on the move keeps the room where it last rested: the pages do not follow a drag.
    if (draggable_->bloc().state().dragging || draggable_->isAnimating()) return;
    now = draggable_->geometry();
  }
  if (now == resting_) return;
  resting_ = now;
  Q_EMIT restingCardChanged();
}

void CallBadgeOverlay::resizeEvent(QResizeEvent*) {
  if (draggable_) draggable_->relayout();
  updateMask();
}

}  // namespace dial
