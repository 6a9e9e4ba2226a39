#pragma once
// What the add-to-call and transfer sheets, their tabs, the transfer choice dialog and
// the in-call contact panel reach outside themselves, each through a port the program
// fills: the colleague and contact lists, the call state machine's events, the
// application holder's panel and modal events, analytics, the browser and the
// browser-extension bridge.

#include "bloc/browser_extension_bloc.h"
#include "bloc/call/call_state.h"
#include "core/bloc/state_holder.h"
#include "core/json.h"
#include "core/navigation/view_ref.h"
#include "features/contacts/domain/shared_contact_list.h"
#include "features/contacts/presentation/bloc/teammate_state.h"
#include "models/participant.h"
#include "sip/call.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace dial {

using CallPtr = std::shared_ptr<sip::Call>;

// The colleague list's state holder as the tabs use it: its four events, its state,
// the search flag and the filter flag.
using TeammateListEvent =
    std::variant<contacts::LoadTeammates, contacts::OnSearchTeammates, contacts::LoadMoreTeammates,
                 contacts::RefreshTeammates>;
class ColleagueListSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual const contacts::TeammateState& state() const = 0;
  // A colleague search with text is in effect.
  virtual bool isSearching() const = 0;
  // Teams or roles are selected.
  virtual bool hasActiveFilters() const = 0;
  virtual void send(TeammateListEvent event) = 0;
 Q_SIGNALS:
  void stateChanged();
};

// The contact list's state holder as the contact tab uses it: its published lists
// (no replay), an error, the loading and filter flags, and two events.
class ContactListSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool isLoading() const = 0;
  virtual bool hasActiveFilters() const = 0;
  virtual void load() = 0;                        // LoadEvent
  virtual void search(const QString& query) = 0;  // SearchEvent
 Q_SIGNALS:
  void contacts(const contacts::SharedContactList& list);
  void failed(const QString& error);
  // The flags may have changed without a new list.
  void flagsChanged();
};

struct AddOrTransferPorts {
  std::function<ColleagueListSource*()> colleagues;
  std::function<ContactListSource*()> contacts;
  // CallBloc: OnAdd2CallEvent, the two transfers and OnContactNameSearchEvent.
  std::function<void(const Json& participant)> add2Call;
  std::function<void(const CallPtr& call, const Json& participant)> blindTransfer;
  std::function<void(const CallPtr& call, const Json& participant)> attendedTransfer;
  std::function<void(const QString& text)> contactNameSearch;
  // The last call of CallManager's list, none without calls.
  std::function<CallPtr()> lastCall;
  // AppBloc: AppShowModalEvent, AppDismissModalEvent, AppDismissSlidingBoxEvent and
  // the way back to the KEYPAD tab (navigateToKeypad).
  std::function<void(core::navigation::ViewRef view)> showModal;
  std::function<void()> dismissModal;
  std::function<void()> dismissPanel;
  std::function<void()> navigateToKeypad;
  // AnalyticsService.track with a page source.
  std::function<void(const QString& event, const QString& pageSource)> track;

  static AddOrTransferPorts& program();
};

struct ParticipantInfoPorts {
  // The call's session parties (RTCSession.participants) and its confirmed flag.
  std::function<std::vector<models::Participant>(const CallPtr& call)> participants;
  std::function<bool(const CallPtr& call)> isConfirmed;
  std::function<QString(const CallPtr& call)> cdrCallId;
  // FeatureRestrictions.isFeatureRestricted(crmContacts), read at each drawing.
  std::function<bool()> crmContactsRestricted;
  std::function<void(const bloc::BrowserExtensionContentStateEvent& event)> openInExtension;
  std::function<void(const QString& url)> openInBrowser;  // UrlLauncher.launch
  std::function<void(const QString& text)> toast;
  std::function<void()> dismissPanel;
  // OnAppShowSlidingDefaultContactSelectEvent {calleePhone, contactId, cdrCallId}.
  std::function<void(const QString& number, const QString& contactId, const QString& cdrCallId)> selectDefaultContact;

  static ParticipantInfoPorts& program();
};

}  // namespace dial
