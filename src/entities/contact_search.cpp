/*
 * Turns a contact's names and first number into a search key and tests typed text against it by
 * plain substring search, with case folding already done in both.
 */
#include "entities/contact_search.h"

#include "entities/contact.h"

namespace entities {

namespace {
std::optional<QString> folded(const std::optional<QString>& s) {
  if (!s) return std::nullopt;
  return s->toCaseFolded();
}
}  // namespace

bool isPrivateOrSharedType(const std::optional<QString>& type) {
  // An absent type equals neither text, so such a contact counts as not private or shared.
  return type == QStringLiteral("Private") || type == QStringLiteral("Shared");
}

ContactSearchKey ContactSearchKey::of(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                                      const std::optional<QString>& firstNumber, const std::optional<QString>& type) {
  return ContactSearchKey{folded(firstName), folded(lastName), firstNumber, isPrivateOrSharedType(type)};
}

ContactSearchKey ContactSearchKey::of(const Contact& c) {
  return of(c.firstName, c.lastName, c.phoneNumbers.isEmpty() ? std::nullopt : std::optional<QString>(c.phoneNumbers.first()),
            c.type);
}

bool matchesContactSearch(const ContactSearchKey& key, const ContactSearchText& text, bool privateAndSharedOnly) {
  if (privateAndSharedOnly && !key.privateOrShared) return false;
  // An absent field matches nothing: an empty text finds every present field, yet misses a contact
  // with no names and no number.
  return (key.first && key.first->contains(text.folded)) || (key.last && key.last->contains(text.folded)) ||
         (key.firstNumber && key.firstNumber->contains(text.typed));
}

}  // namespace entities
