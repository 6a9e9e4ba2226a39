/*
 * Orders contacts for display by a key that ignores case, accents and surrounding spaces, with
 * names grouped by their first character.
 */
#include "platform/contacts_store/store_contact.h"

#include <algorithm>

namespace contacts_store {

QString displayNameSortKey(const QString& displayName) {
  const QString decomposed = displayName.trimmed().toLower().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  // Decomposition has split accented letters, so dropping the marks leaves the base: " Élodie "
  // becomes "elodie".
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.normalized(QString::NormalizationForm_C);
}

namespace {
// Letters come first, then digits, then other characters, and empty keys last: "Zoe", "42", "+49",
// "".
int group(const QString& key) {
  if (key.isEmpty()) return 3;
  const QChar first = key.at(0);
  if (first.isLetter()) return 0;
  if (first.isDigit()) return 1;
  return 2;
}
}  // namespace

void orderByDisplayName(std::vector<StoreContact>& contacts) {
  std::vector<std::pair<QString, size_t>> keys;
  keys.reserve(contacts.size());
  for (size_t i = 0; i < contacts.size(); ++i) keys.emplace_back(displayNameSortKey(contacts[i].displayName), i);
  // Stable, so contacts with equal keys keep their incoming order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const int ga = group(a.first), gb = group(b.first);
    if (ga != gb) return ga < gb;
    return a.first < b.first;
  });
  std::vector<StoreContact> sorted;
  sorted.reserve(contacts.size());
  // Each index occurs once in keys, so no contact is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(contacts[k.second]));
  contacts = std::move(sorted);
}

}  // namespace contacts_store
