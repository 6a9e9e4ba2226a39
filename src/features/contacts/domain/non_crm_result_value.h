#pragma once
// What every write of the service-kept contacts answers: the ids written, the exact and
// partial duplicates found, validation errors and other failures, with plain contacts.
// Every field may be absent, which differs from an empty list: the screens tell them
// apart. Reading fails with entities::JsonTypeError for a present element of the wrong
// kind, a validation error or failure without its contact, or a non-text id.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/json.h"
#include "entities/contact.h"

namespace contacts {

struct DuplicateContacts {
  std::optional<std::vector<entities::Contact>> contacts;

  static DuplicateContacts fromJson(const Json& json);
  // "contacts" only when present.
  Json toJson() const;
};

struct ValidationErrors {
  std::optional<qint64> indexOfContact;
  // The messages as the back end sent them; each is shown as text (messageTexts).
  std::optional<std::vector<Json>> messages;
  std::optional<entities::Contact> contact;

  static ValidationErrors fromJson(const Json& json);
  // "indexOfContact" and "messages" always (null when absent), "contact" when present.
  Json toJson() const;
  QStringList messageTexts() const;
};

struct FailedIds {
  std::optional<entities::Contact> contact;
  std::optional<QString> error;

  static FailedIds fromJson(const Json& json);
  // "contact" when present, "error" always (null when absent).
  Json toJson() const;
};

struct NonCrmValues {
  std::optional<QStringList> successIds;
  std::optional<std::vector<DuplicateContacts>> exactDuplicateContacts;
  std::optional<std::vector<DuplicateContacts>> partialDuplicateContacts;
  std::optional<std::vector<ValidationErrors>> validationErrors;
  std::optional<std::vector<FailedIds>> failedIds;

  // A key counts only with a non-null value.
  static NonCrmValues fromJson(const Json& json);
  // "successIds" and both duplicate lists always (null when absent), "validationErrors"
  // and "failedIds" only when present.
  Json toJson() const;
};

}  // namespace contacts
