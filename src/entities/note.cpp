/*
 * Makes changed copies of a call's note and writes its JSON form.
 */
#include "entities/note.h"

#include "entities/json_write.h"

namespace entities {

Note Note::copyWith(const Changes& c) const {
  Note n = *this;
  // An absent change keeps the old value, so an optional field cannot be reset to absent here; an
  // empty text does replace it.
  if (c.sessionId) n.sessionId = *c.sessionId;
  if (c.callCategory) n.callCategory = c.callCategory;
  if (c.contactId) n.contactId = c.contactId;
  if (c.notes) n.notes = *c.notes;
  if (c.participantPhoneNumber) n.participantPhoneNumber = c.participantPhoneNumber;
  if (c.createdDateTime) n.createdDateTime = c.createdDateTime;
  return n;
}

Json Note::toJson() const {
  using namespace json;
  // put appends without looking for an existing key, so the order of these calls is the key order.
  Json o = Json::object();
  put(o, "sessionId", text(sessionId));
  put(o, "callCategory", text(callCategory));
  put(o, "contactId", text(contactId));
  put(o, "notes", text(notes));
  put(o, "participantPhoneNumber", text(participantPhoneNumber));
  put(o, "subject", text(subject));
  put(o, "interactionType", text(interactionType));
  put(o, "createdDateTime", text(createdDateTime));
  put(o, "kestrelioUser", text(kestrelioUser));
  return o;
}

}  // namespace entities
