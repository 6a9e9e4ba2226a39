#pragma once
// What the CONTACTS page and its rows reach outside themselves. The page only renders
// the shell's list holders and sends them events; everything else (the call holder,
// the router, the application holder's panels and modals, analytics, the contact
// form and the SMS conversation) is a port the program fills (src/app) and tests fake.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/navigation/view_ref.h"
#include "core/ports/unfilled.h"
#include "entities/contact.h"
#include "features/contacts/domain/contact_row_rules.h"
#include "features/contacts/presentation/bloc/contact_event.h"
#include "features/contacts/presentation/bloc/teammate_state.h"

namespace dial {
class ContactFormOpener;
}

namespace contacts {

class ContactBloc;
class TeammateBloc;

// The events the page sends to the two list holders.
using ContactCommand = std::variant<LoadEvent, SearchEvent, LoadMoreEvent, StartSyncEvent, DeleteContactEvent>;
using TeammateCommand = std::variant<LoadTeammates, RefreshTeammates, OnSearchTeammates>;

// Delivers a command to its holder; nothing without one.
void deliver(ContactBloc* holder, const ContactCommand& command);
void deliver(TeammateBloc* holder, const TeammateCommand& command);

struct ContactsPagePorts {
  // The signed-in user's rights, read afresh for every row and menu.
  std::function<ContactViewer()> viewer;
  // Watches every event the page sends (tests); the holders get them regardless.
  core::ports::Optional<std::function<void(const ContactCommand&)>> sentToContacts;
  core::ports::Optional<std::function<void(const TeammateCommand&)>> sentToTeammates;
  // The contacts file holds no contact (the first synchronisation has not run).
  std::function<bool()> contactCacheEmpty;
  // AppBloc: the filter panels, the sharing panel, the modal layer.
  std::function<void()> openContactFilter;
  std::function<void()> openTeamFilter;
  std::function<void(std::vector<entities::Contact>)> openBulkSharing;
  // The import of the computer's contacts (OnOpenImportContactEvent).
  std::function<void()> openImportContacts;
  std::function<void(core::navigation::ViewRef)> showModal;
  std::function<void()> dismissModal;
  // CallBloc's OnMakeCallEvent with a participant map, then the keypad.
  std::function<void(const Json& participant)> makeCall;
  std::function<void()> navigateToKeypad;
  // Opens a details route with its extra data above the page, so that going back
  // returns to the page as it was.
  std::function<void(const QString& location, const Json& extra)> openDetails;
  std::function<void(const QString& event, const QString& pageSource)> track;
  // A toast with an optional button; durationMs 0 is the toast's default.
  std::function<void(const QString& text, const QString& button, int durationMs)> toast;
  // Opens an http(s) link from a record in the browser (checked before it is called).
  std::function<void(const QString& url)> openUrl;
  // The SMS conversation with a contact.
  std::function<void(const entities::Contact& contact)> openSms;
  // After a saved edit: fetches the contact again and stores it; true when stored.
  std::function<QCoro::Task<bool>(QString contactId)> refetchContact;
  dial::ContactFormOpener* contactForm = nullptr;

  // The program's, filled by src/app.
  static ContactsPagePorts& program();
};

}  // namespace contacts
