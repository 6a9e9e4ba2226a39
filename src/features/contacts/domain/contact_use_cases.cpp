/*
 * Chooses how the contact cache is first filled: one stored contact stands for the whole cache and
 * tells whether its kind still suits the user's rights.
 */
#include "features/contacts/domain/contact_use_cases.h"

namespace contacts {

bool ContactSyncUseCase::isServiceKept(const entities::Contact& contact) {
  if (!contact.type) return false;
  const QString t = contact.type->toLower();
  return t == QStringLiteral("private") || t == QStringLiteral("shared");
}

ContactListStream::Ptr ContactSyncUseCase::initialFetchContacts(bool privateAndSharedOnly) {
  if (const auto first = repository_->firstStoredContact()) {
    if (isServiceKept(*first) == privateAndSharedOnly) return ContactListStream::of({ContactList{}});
    // Cleared before the fetch so the two kinds never mix; an empty cache skips this.
    repository_->deleteAllStoredContacts();
  }
  if (!privateAndSharedOnly) return repository_->fetchContactsWithFilters(false, 0);
  return repository_->fetchContactWithMoreFilters(0, {QStringLiteral("Private"), QStringLiteral("Shared")}, MoreFilters{});
}

}  // namespace contacts
