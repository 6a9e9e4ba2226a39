#pragma once
// The floating layer over every page that keeps the current call in reach away
// from the KEYPAD tab: an inbound or outbound card in a draggable holder. It decides
// anew on every call state (and when the tab or the application state changes),
// tells the application holder which badge it shows, and lets presses through
// wherever no card is.

#include "bloc/app_state.h"
#include "bloc/call/call_state.h"
#include "core/bloc/state_holder.h"
#include "features/dial/presentation/widgets/badges/draggable_floating_action_button.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QPointer>
#include <QWidget>

#include "components/floating_card_layer.h"

namespace dial {

// What the layer shows for a state: the kind of card (none for nothing), the call and
// the texts of its first participant.
struct CallBadgeDecision {
  CallBadgeKind kind = CallBadgeKind::none;
  CallPtr call;
  QString name;
  QString number;
};
// `dismissed`: the application holder is in its dismissed-badge state.
CallBadgeDecision decideCallBadge(bool dismissed, int tab, const bloc::CallBlocState& state, const InCallPorts& ports);

class CallBadgeOverlay : public FloatingCardLayer {
  Q_OBJECT
 public:
  // Any holder may be absent: no call holder shows nothing, no application holder
  // is never dismissed, no tab holder is never on the KEYPAD tab.
  CallBadgeOverlay(core::bloc::StateHolder<bloc::CallBlocState>* calls, core::bloc::StateHolder<bloc::AppState>* app,
                   core::bloc::StateHolder<int>* tab,
                   const InCallPorts& ports, QWidget* parent = nullptr);

  CallBadgeKind shownKind() const { return shown_; }
  DraggableFloatingActionButton* draggable() const { return draggable_; }
  QWidget* badge() const;
  QRect restingCard() const override { return resting_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void redraw(bool callStateChanged);
  void followCovers();
  void updateMask();
  // Notes where the card rests once it stands still (or that none is shown).
  void settle();

  QRect resting_;
  QPointer<core::bloc::StateHolder<bloc::CallBlocState>> calls_;
  QPointer<core::bloc::StateHolder<bloc::AppState>> app_;
  QPointer<core::bloc::StateHolder<int>> tab_;
  const InCallPorts& ports_;
  CallBadgeKind shown_ = CallBadgeKind::none;
  CallPtr shownCall_;
  QPointer<DraggableFloatingActionButton> draggable_;
};

}  // namespace dial
