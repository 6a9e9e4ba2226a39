/*
 * Reads a back-end contact by checking its id first and then using the shared record's reader, and
 * turns it back into a shared record by way of its JSON.
 */
#include "services/contact_model.h"

#include "entities/json_read.h"

namespace services {

namespace r = entities::json_read;

ContactModel ContactModel::fromJson(const Json& json) {
  const Json* id = r::find(json, "id");
  if (!id || !id->is_string()) {
    // An id of 42 fails with "\"id\" must be text, got number".
    throw entities::JsonTypeError(id ? "\"id\" must be text, got " + std::string(id->type_name())
                                     : std::string("\"id\" is missing"));
  }
  ContactModel model(entities::Contact::fromJson(json));
  if (model.phoneNumbers.isEmpty() && model.phones) {
    // Entries without a number are kept as empty texts so that both lists line up by index: phones
    // [{"number": "555"}, null] gives ["555", ""].
    for (const auto& phone : *model.phones) model.phoneNumbers << (phone ? phone->number.value_or(QString()) : QString());
  }
  return model;
}

entities::Contact ContactModel::toEntity() const { return entities::Contact::fromJson(toJson()); }

std::vector<entities::Contact> toEntities(const std::vector<ContactModel>& models) {
  std::vector<entities::Contact> out;
  out.reserve(models.size());
  for (const ContactModel& m : models) out.push_back(m.toEntity());
  return out;
}

}  // namespace services
