#pragma once
// The contact as the back end describes it: the fields of the shared contact record,
// read by the back end's rules. Beyond the shared record's reader it insists on an id
// and gives a contact that only has structured numbers its plain numbers as well, so
// a synchronised contact can be called and found by number.

#include "entities/contact.h"

namespace services {

struct ContactModel : entities::Contact {
  ContactModel() = default;

  // Fails with entities::JsonTypeError naming the key: a missing or non-text "id", or a
  // value of the wrong kind. "phoneNumbers" missing, null or empty: the "number" of each
  // "phones" entry in order (an empty text for a null entry or one without a number).
  static ContactModel fromJson(const Json& json);
  // The keys in the record's order: "id", "phoneNumbers", "emails" and "updatedAt"
  // always, the others only with a value.
  Json toJson() const { return entities::Contact::toJson(); }
  // The shared record, read from toJson().
  entities::Contact toEntity() const;

  friend bool operator==(const ContactModel&, const ContactModel&) = default;

 private:
  explicit ContactModel(entities::Contact c) : entities::Contact(std::move(c)) {}
};

std::vector<entities::Contact> toEntities(const std::vector<ContactModel>& models);

}  // namespace services
