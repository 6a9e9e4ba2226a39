#include "app_storage/realm_storage/notes/models/r_note.h"

#include "app_storage/realm_storage/notes/note_storage.h"

namespace app_storage {

const object_db::ClassSchema& RNote::schema() {
  using namespace props;
  static const object_db::ClassSchema s(
      QStringLiteral("RNote"), object_db::ClassSchema::Kind::TopLevel,
      {key("sessionId"), props::text("callId"), props::text("callCategory"), props::text("participantId"),
       props::text("notes"), props::text("participantPhoneNumber"), props::text("subject"),
       props::text("interactionType"), props::text("createdDateTime"), props::text("kestrelioUser"),
       props::text("contactId")});
  return s;
}

RNote::RNote(const QString& sessionId, const Fields& f) : Record(schema()) {
  object_.set(u"sessionId", sessionId);
  object_.set(u"callId", f.callId);
  object_.set(u"callCategory", f.callCategory);
  object_.set(u"participantId", f.participantId);
  object_.set(u"notes", f.notes);
  object_.set(u"participantPhoneNumber", f.participantPhoneNumber);
  object_.set(u"subject", f.subject);
  object_.set(u"interactionType", f.interactionType);
  object_.set(u"createdDateTime", f.createdDateTime);
  object_.set(u"kestrelioUser", f.kestrelioUser);
  object_.set(u"contactId", f.contactId);
}

RNote RNote::fromEJson(const Json& j) { return RNote(readEJson(schema(), j, NoteStorage::findClass)); }

}  // namespace app_storage
