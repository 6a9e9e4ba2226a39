#pragma once
// What the CALLS page and its history rows reach outside themselves, each filled by
// the program (src/app) and by tests with recording fakes: the call state holder, the
// router, the clipboard, analytics, the modal layer, and the openers of features that
// live elsewhere (the live feed, the voicemail inbox, the contact form, the CRM sheet,
// the add-to-existing sheet and the SMS threads).

#include "core/json.h"
#include "core/navigation/view_ref.h"
#include "entities/contact.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dial {
class ContactFormOpener;
class CrmEntitySheetOpener;
}  // namespace dial

namespace call_activity {

class PopupMenuBloc;

// The LIVE FEED tab's side of the page.
class LiveFeedTabSource {
 public:
  virtual ~LiveFeedTabSource() = default;
  // A desk-phone call of the user is in progress.
  virtual bool isDeskPhoneCallOngoing() const = 0;
  virtual void fetchLiveFeed() = 0;
  // Switches the live feed to the user's own calls.
  virtual void showMyCalls() = 0;
  virtual QWidget* page(QWidget* parent) = 0;
};

// Makes the sheet content that adds a number to an existing contact.
class AddToExistingContactOpener {
 public:
  virtual ~AddToExistingContactOpener() = default;
  virtual QWidget* content(const QString& calleePhone, QWidget* parent) = 0;
};

// Opens an SMS conversation.
class SmsThreadOpener {
 public:
  virtual ~SmsThreadOpener() = default;
  virtual void withNumber(const QString& number) = 0;
  virtual void withContact(const entities::Contact& contact) = 0;
};

struct HistoryRowPorts {
  std::function<void(const Json& participant)> makeCall;  // OnMakeCallEvent to the call state holder
  std::function<void()> navigateToKeypad;
  std::function<void(const Json& arguments)> openCallDetails;  // replaces the location
  std::function<void(const QString& text)> copyToClipboard;
  std::function<void(const QString& event, const Json& properties)> track;
  std::function<bool()> smsEnabled;  // the user's "sms" setting
  std::function<bool()> allowNewEntityForUnknownNumber;
  std::function<void(const QString& calleePhone, const QString& contactId)> selectDefaultContact;
  std::function<void(core::navigation::ViewRef)> showModal;  // AppShowModalEvent
  std::function<void()> dismissModal;                        // AppDismissModalEvent(false)
  std::function<void(core::navigation::ViewRef, double heightFraction)> showSheet;
  std::function<void(const QString& text, const QString& button)> toast;
  std::function<std::shared_ptr<PopupMenuBloc>()> popupMenuBloc;  // a new one per row
  dial::ContactFormOpener* contactForm = nullptr;
  dial::CrmEntitySheetOpener* crmSheet = nullptr;
  AddToExistingContactOpener* addToExisting = nullptr;
  SmsThreadOpener* sms = nullptr;
};

struct CallsPagePorts {
  HistoryRowPorts rows;
  std::function<bool()> isAdminOrSupervisor;
  // The current call's confirmed flag; none without a call.
  std::function<std::optional<bool>()> currentCallConfirmed;
  std::function<bool()> hasActiveCalls;
  std::function<void(const QString& screen)> screen;
  std::function<QWidget*(QWidget* parent)> voicemailsPage;
  LiveFeedTabSource* liveFeed = nullptr;

  // The program's, filled by src/app.
  static CallsPagePorts& program();
};

}  // namespace call_activity
