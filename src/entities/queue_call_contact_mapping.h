#pragma once
// The contact that the back end linked to a call-history or queue-call record.

#include "core/json.h"
#include "entities/value_hash.h"

#include <QString>
#include <optional>

namespace queue_call {

struct ContactMapping {
  std::optional<QString> contactId;
  std::optional<QString> contactName;

  // {"contactId", "contactName"}, both keys always written (null when absent).
  Json toJson() const;

  friend bool operator==(const ContactMapping&, const ContactMapping&) = default;
  std::size_t hash() const { return entities::hashing::tupleHash(std::tie(contactId, contactName)); }
};

}  // namespace queue_call
