#pragma once
// The conversation menu of the app bar and what its choices do: call the other party,
// open their contact, search, delete, show the unread messages, and save an unknown
// number as a contact kept by the service or in the CRM. The contact form, the
// add-to-existing sheet and the CRM entity picker belong to the contacts feature: the
// menu reaches them through their openers, read when a choice is made.

#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/messages/sms_messages/sms_popup_menu.h"
#include "core/coro/lifetime.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace dial {
class ContactFormOpener;
class CrmEntitySheetOpener;
}  // namespace dial
namespace call_activity {
class AddToExistingContactOpener;
}

namespace messages {

class SmsMessagesController;

// The save-contact dialog's answers.
enum class SaveContactChoice { createNew, addToExisting, cancel };

struct SmsConversationMenuPorts {
  std::function<void(const Json& participant)> makeCall;  // OnMakeCallEvent to the call state holder
  std::function<void()> navigateToKeypad;
  std::function<void()> popConversation;  // the router's pop of the conversation
  std::function<void(const QString& route, const Json& extra)> pushRoute;
  std::function<void(const QString& text, const QString& button)> toast;
  std::function<void(const QString& event, const QString& pageSource)> track;
  // The openers of the contacts feature, read at use time (none: not in this program yet).
  std::function<dial::ContactFormOpener*()> contactForm;
  std::function<call_activity::AddToExistingContactOpener*()> addToExisting;
  std::function<dial::CrmEntitySheetOpener*()> crmSheet;
  // "Choose how you want to save this contact"; completes with the button pressed.
  std::function<QCoro::Task<SaveContactChoice>(QWidget* context)> chooseSaveWay;
  // A modal bottom sheet over the window: the content, its title and its highest share
  // of the window's height.
  std::function<void(QWidget* content, QWidget* context, const QString& title, double fraction)> showSheet;

  // The program's (src/app fills them).
  static SmsConversationMenuPorts& program();
};

class SmsConversationMenu : public QObject {
  Q_OBJECT
 public:
  // `screen` is the conversation screen: once it is gone or hidden nothing is pushed
  // and no call starts.
  SmsConversationMenu(SmsMessagesController* controller, QWidget* screen,
                      SmsConversationMenuPorts ports = SmsConversationMenuPorts::program(), QObject* parent = nullptr);

  // The screen's own parts of the menu: the search field and the unread view.
  std::function<void()> onSearch;
  std::function<void()> onShowUnread;
  // The contact read for "Call" and "Contact info" (the controller's operation unless set).
  std::function<QCoro::Task<std::optional<legacy_models::QlContact>>(QString id)> queryContact;

  std::vector<SmsPopupMenuItem> items() const;
  // Shows the menu below `anchor` (40 below its top) and runs the chosen item; the
  // object deletes itself afterwards (make it with `new`).
  void exec(QWidget* anchor);
  QCoro::Task<> choose(SmsPopupMenuOption option);

  QCoro::Task<> makeCall();
  QCoro::Task<> contactInfo();
  QCoro::Task<> showAddNonCRMContactPopUp();
  void showAddToExistingContactSheet(const QString& number);
  void saveCRMContact();

 private:
  bool screenShown() const;
  QCoro::Task<std::optional<legacy_models::QlContact>> readContact(QString id);
  void startCall(const QString& number);

  QPointer<SmsMessagesController> controller_;
  QPointer<QWidget> screen_;
  SmsConversationMenuPorts ports_;
  core::Lifetime lifetime_;
};

}  // namespace messages
