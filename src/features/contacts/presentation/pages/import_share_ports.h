#pragma once
// What the import and sharing pages reach outside themselves: the computer's contacts
// store (its file choice over the page's window), the application holder's sliding
// panel, the signed-in user's sharing right, the failed-contacts screen, the contact
// list after a share, and the data chains (tests give their own).

#include <functional>
#include <memory>
#include <vector>

#include "core/ports/unfilled.h"
#include "entities/contact.h"
#include "features/contacts/data/import_contacts_chain.h"
#include "features/contacts/data/share_contacts_chain.h"
#include "platform/contacts_store/contacts_store.h"

class QWidget;

namespace contacts {

struct ImportSharePorts {
  std::function<std::shared_ptr<contacts_store::ContactsStore>(QWidget* window)> contactsStore;
  // AppDismissSlidingBoxEvent.
  std::function<void()> dismissPanel;
  // The signed-in user's settings have sharedContact true.
  std::function<bool()> sharedContactAllowed;
  // Pushes the failed-contacts screen with the contacts.
  std::function<void(std::vector<entities::Contact>)> openFailedContacts;
  // The changed types reach the contact list now, not at the next synchronisation.
  std::function<void()> contactsChanged;
  // The chains over the back end when empty.
  core::ports::Optional<std::function<std::shared_ptr<ImportContactsUseCase>()>> importUseCase;
  core::ports::Optional<std::function<std::shared_ptr<ShareContactsUseCase>()>> shareUseCase;

  static ImportSharePorts& program();
};

}  // namespace contacts
