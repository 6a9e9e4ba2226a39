#pragma once
// A display name cut into the first and last name that the call-back and call-details
// screens fill in.

#include <QString>
#include <optional>

namespace entities {

struct NameParts {
  QString firstName;
  QString lastName;
  friend bool operator==(const NameParts&, const NameParts&) = default;
};

// The name split at every single blank (two blanks in a row give an empty part):
// the first part and the second (empty when there is none); later parts are dropped.
// A one-word name is that word with an empty last name; an absent or empty name
// gives "Unknown" and the empty text.
NameParts splitDisplayName(const std::optional<QString>& name);

}  // namespace entities
