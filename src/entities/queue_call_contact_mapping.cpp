/*
 * Writes a linked contact as JSON, going through text() so that an absent id or name becomes null.
 */
#include "entities/queue_call_contact_mapping.h"

#include "entities/json_write.h"

namespace queue_call {

Json ContactMapping::toJson() const {
  Json out = Json::object();
  entities::json::put(out, "contactId", entities::json::text(contactId));
  entities::json::put(out, "contactName", entities::json::text(contactName));
  return out;
}

}  // namespace queue_call
