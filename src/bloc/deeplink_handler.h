#pragma once
// What AppBloc does with each deep link once a user is signed in. A dial link
// never dials by itself: the user confirms the number first ("Call"/"Cancel").

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "bloc/app_platform.h"
#include "core/coro/lifetime.h"
#include "core/json.h"

namespace bloc {

struct DeepLinkPorts {
  // Shows the confirmation for a dial link (an AppAlertDialog the UI registers) and
  // answers true for "Call", false for "Cancel" or a dismissal. Unset: nothing is dialled.
  std::function<void(const QString& displayNumber, std::function<void(bool call)> done)> confirmDial;
  std::function<bool()> registered;  // the user agent exists and is registered
  std::function<bool()> rootMounted;
  std::function<void(const AppRouteDeepLinkDialEvent&)> callBlocC2C;     // C2CDeskPhoneCallEvent
  std::function<void(const AppRouteDeepLinkDialEvent&)> deskPhoneC2C;    // DeskPhoneC2CCallEvent
  // The user's SMS right: absent when there are no settings.
  std::function<std::optional<bool>()> smsRight;
  std::function<void(const QString& message, const QString& button)> showToast;
  std::function<void(const AppRouteDeepLinkSmsEvent&)> routeToSms;                  // hook
  std::function<void(const AppRouteDeepLinkConversationEvent&)> openConversation;  // hook
  std::function<void(const Json& extra)> navigateToCallDetails;
};

// The UI registers the dial confirmation (its alert dialog) here; handlers built
// without their own confirmDial use it.
void setDialConfirmation(std::function<void(const QString&, std::function<void(bool)>)> confirm);

// True for a dial string: digits with an optional leading +, and the separators
// people write between them (blank, -, ., parentheses), * and #.
bool isDialString(const QString& number);

class DeepLinkHandler : public QObject {
 public:
  static constexpr std::chrono::milliseconds kRegistrationWait{15000};
  static constexpr std::chrono::milliseconds kRegistrationPoll{500};

  explicit DeepLinkHandler(DeepLinkPorts ports, QObject* parent = nullptr);
  ~DeepLinkHandler() override;

  void handle(const DeepLinkEvent& event);

 private:
  void dial(const AppRouteDeepLinkDialEvent& e);
  QCoro::Task<> placeDial(AppRouteDeepLinkDialEvent e);
  QCoro::Task<bool> waitForRegistration();
  bool mayMessage();

  DeepLinkPorts ports_;
  core::Lifetime lifetime_;
};

}  // namespace bloc
