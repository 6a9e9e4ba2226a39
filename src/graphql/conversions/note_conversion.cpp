/*
 * Copies a back-end note into the record field by field, turning the interaction type into its
 * name and the creation time into ISO-8601 text on the way.
 */
#include "graphql/conversions/note_conversion.h"

#include "graphql/conversions/call_conversions.h"

namespace conversions {

entities::Note noteFromGraphql(const graphql::Note& n) {
  entities::Note out;
  out.sessionId = n.sessionId;
  out.callCategory = n.callCategory;
  out.notes = n.notes;
  out.participantPhoneNumber = n.participantPhoneNumber;
  out.subject = n.subject;
  out.interactionType = enumNameText(n.interactionType);
  out.createdDateTime = n.createdDateTime.toIso8601String();
  out.kestrelioUser = n.kestrelioUser;
  out.contactId = n.contactId;
  return out;
}

}  // namespace conversions
