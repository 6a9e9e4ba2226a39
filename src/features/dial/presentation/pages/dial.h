#pragma once
// The KEYPAD tab: the keypad with the number field while no call is in progress,
// and in full size the call views as the call state machine moves on. The page
// holds no call logic; it renders the state it is given and sends the user's
// actions on as events. It owns what its views share: the number controller, the
// number field's focus, the keypad components and the ring animation.

#include "bloc/call/call_state.h"
#include "bloc/user_phone_numbers_bloc.h"
#include "components/input_phone_number_controller.h"
#include "core/time/clock.h"
#include "entities/auth/user.h"
#include "features/dial/presentation/pages/dial_view_choice.h"
#include "features/dial/presentation/widgets/caller_id/caller_id_line.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "models/participant.h"
#include "widgets/dial_pad_components.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NumberInputWidget;
class QLabel;
class QStackedLayout;
class Tween;

namespace dial {

class CallButton;

// What the page reads of a state of the call state machine.
struct DialPageState {
  DialViewFacts facts;
  bool hasCall = false;
  std::vector<models::Participant> participants;
  QString contactName;   // ContactNameSearchedState
  qint64 stampMicros = 0;  // the state's time stamp: equal states have equal stamps
  quint64 stampSequence = 0;
  // The call state machine's state it came from (call, calls, participants); the
  // stamp above already tells two of them apart.
  std::optional<bloc::CallBlocState> callState;
  friend bool operator==(const DialPageState& a, const DialPageState& b);
};

struct DialPagePorts {
  std::function<void(const Json& participant)> makeCall;   // OnMakeCallEvent
  std::function<void(const QString& text)> searchName;     // OnContactNameSearchEvent
  std::function<std::optional<auth::User>()> currentUser;  // the stored user
  bloc::UserPhoneNumbersBloc* phoneNumbers = nullptr;
  CallerIdPorts callerId;
  DialPorts* dial = nullptr;  // the program's when none
};

// The views of the call states that other parts register (connecting, connected,
// a second call ringing); a labelled placeholder stands in until then.
class DialViewRegistry {
 public:
  using Builder = std::function<QWidget*(const DialPageState& state, Tween* ring, QWidget* parent)>;
  static void registerView(DialViewKind kind, Builder builder);
  static void unregisterView(DialViewKind kind);
  static QWidget* build(DialViewKind kind, const DialPageState& state, Tween* ring, QWidget* parent);
};

class DialPadWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kNameSearchDebounce{400};

  explicit DialPadWidget(DialPagePorts ports, QWidget* parent = nullptr);
  ~DialPadWidget() override;

  // A new state of the call state machine; an equal one changes nothing.
  void setState(const DialPageState& state);

  InputPhoneNumberController& numberController() { return *numberController_; }
  NumberInputWidget* numberField() const { return numberField_; }
  DialViewKind currentView() const { return view_; }
  QWidget* currentViewWidget() const;
  int builds() const { return builds_; }
  const std::optional<auth::User>& currentUser() const { return currentUser_; }
  DialPadComponents& keypad() { return keypad_; }
  Tween* animationController() const { return animationController_; }

  // Turns the typed text into a participant and places the call.
  void handleMakeCall(const QString& text);
  // The participant map of a typed text (over 6 characters: the number; else a
  // colleague record named after the name found).
  Json participantFor(const QString& text) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* dialPad();
  void layoutSpacers();
  void onKeypadKey(const QString& key);
  void numberControllerListener();
  void showView(DialViewKind kind);

  DialPagePorts ports_;
  std::optional<auth::User> currentUser_;
  std::optional<DialPageState> callState_;
  std::unique_ptr<InputPhoneNumberController> numberController_;
  DialPadComponents keypad_;
  Tween* animationController_ = nullptr;
  NumberInputWidget* numberField_ = nullptr;
  QLabel* nameLine_ = nullptr;
  QLabel* connectionLine_ = nullptr;
  QWidget* topPadding_ = nullptr;
  QWidget* tallSpacerTop_ = nullptr;
  QWidget* tallSpacerBottom_ = nullptr;
  QWidget* dialPadView_ = nullptr;
  QWidget* callView_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  DialViewKind view_ = DialViewKind::dialPad;
  int builds_ = 0;
  core::time::Timer nameSearchDebounce_;
  core::time::Timer firstFrame_;
  std::vector<core::time::Timer> afterFrame_;
};

// The KEYPAD tab's root: kept alive by the router while other tabs show.
class DialPadRoot : public QWidget {
  Q_OBJECT
 public:
  explicit DialPadRoot(DialPagePorts ports, QWidget* parent = nullptr);
  // Hosts a page that outlives this root: the router deletes a tab's page when
  // another tab is chosen, and the typed number and the running call view must
  // survive that. The page is handed back (unparented, hidden) when the root goes.
  explicit DialPadRoot(DialPadWidget* keptPage, QWidget* parent = nullptr);
  ~DialPadRoot() override;
  DialPadWidget* dialPad() const { return dialPad_.data(); }

 private:
  QPointer<DialPadWidget> dialPad_;
  bool kept_ = false;
};

}  // namespace dial
