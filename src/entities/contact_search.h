#pragma once
// The contact list's search rule, in one place for the list held in memory and for the
// index over the stored contacts, so both find the same contacts: without CRM access
// only contacts of type "Private" or "Shared" match; then the typed text, folded for
// case, inside the folded first or last name, or the text as typed inside the first
// number. Every character counts as itself: "%", "_", quotes, backslashes, direction
// marks and emoji are no patterns.

#include <QString>
#include <optional>

namespace entities {

struct Contact;

// What the rule reads of one contact, prepared once.
struct ContactSearchKey {
  std::optional<QString> first;  // folded for case
  std::optional<QString> last;   // folded for case
  std::optional<QString> firstNumber;
  bool privateOrShared = false;

  static ContactSearchKey of(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                             const std::optional<QString>& firstNumber, const std::optional<QString>& type);
  static ContactSearchKey of(const Contact& contact);
};

// The typed text, prepared once per search.
struct ContactSearchText {
  explicit ContactSearchText(const QString& typed) : typed(typed), folded(typed.toCaseFolded()) {}
  QString typed;
  QString folded;
};

// Whether a contact's type keeps it visible to a user without CRM access.
bool isPrivateOrSharedType(const std::optional<QString>& type);

bool matchesContactSearch(const ContactSearchKey& key, const ContactSearchText& text, bool privateAndSharedOnly);

}  // namespace entities
