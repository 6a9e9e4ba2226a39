#pragma once
// What AppBloc does with each deep link once a user is signed in. A dial link
// never dials by itself: the user confirms the number first ("Call"/"Cancel"), shown
// with the name the link gives it (the sender's word, which the call does not take on).

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "bloc/app_platform.h"
#include "core/coro/lifetime.h"
#include "core/json.h"

namespace bloc {

// What the dial confirmation shows: the number as the link gives it and the contact
// name the link carries (empty without one).
struct DialConfirmation {
  QString number;
  QString contactName;
  friend bool operator==(const DialConfirmation&, const DialConfirmation&) = default;
};

using ConfirmDial = std::function<void(const DialConfirmation& what, std::function<void(bool call)> done)>;

// An empty port does nothing (tests rely on it); the program fills every one, the SMS
// and conversation routes and the desk phone with stand-ins until their features land.
struct DeepLinkPorts {
  // Shows the confirmation for a dial link and answers true for "Call", false for
  // "Cancel" or a dismissal. Unset: the registered one (setDialConfirmation), else
  // nothing is dialled.
  ConfirmDial confirmDial;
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
void setDialConfirmation(ConfirmDial confirm);

// The contact name a dial link carries: its full name, else its first and last names.
QString linkContactName(const AppRouteDeepLinkDialEvent& e);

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
  const DeepLinkPorts& ports() const { return ports_; }

 private:
  void dial(const AppRouteDeepLinkDialEvent& e);
  QCoro::Task<> placeDial(AppRouteDeepLinkDialEvent e);
  QCoro::Task<bool> waitForRegistration();
  bool mayMessage();

  DeepLinkPorts ports_;
  core::Lifetime lifetime_;
};

}  // namespace bloc
