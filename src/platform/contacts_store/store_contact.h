#pragma once
// A contact of the computer's contacts store, as the import reads it: names, labelled
// phones, e-mail addresses, labelled postal addresses and organisations (no photos).

#include <QString>
#include <vector>

namespace contacts_store {

struct StorePhone {
  QString number;
  // "mobile", "main", "home", "work" or "other".
  QString label;
  friend bool operator==(const StorePhone&, const StorePhone&) = default;
};

struct StoreAddress {
  QString label;  // "home", "work" or "other"
  QString fullAddress;
  QString street;
  QString city;
  QString postalCode;
  friend bool operator==(const StoreAddress&, const StoreAddress&) = default;
};

struct StoreOrganisation {
  QString company;
  QString department;
  friend bool operator==(const StoreOrganisation&, const StoreOrganisation&) = default;
};

struct StoreContact {
  QString id;
  QString displayName;
  QString givenName;
  QString familyName;
  std::vector<StorePhone> phones;
  std::vector<QString> emails;
  std::vector<StoreAddress> addresses;
  std::vector<StoreOrganisation> organisations;
  friend bool operator==(const StoreContact&, const StoreContact&) = default;
};

// The key a display name sorts by: trimmed, lower-cased, accents removed.
QString displayNameSortKey(const QString& displayName);
// Names beginning with a letter first, then a digit, then anything else, then empty
// names; within each group plain text order of the sort key. Stable.
void orderByDisplayName(std::vector<StoreContact>& contacts);

}  // namespace contacts_store
