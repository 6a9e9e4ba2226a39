#pragma once
// The note record of the notes file: defined and cleared, never filled.

#include "app_storage/realm_storage/record.h"

namespace app_storage {

class RNote : public Record {
 public:
  struct Fields {
    std::optional<QString> callId;
    std::optional<QString> callCategory;
    std::optional<QString> participantId;
    std::optional<QString> notes;
    std::optional<QString> participantPhoneNumber;
    std::optional<QString> subject;
    std::optional<QString> interactionType;
    std::optional<QString> createdDateTime;
    std::optional<QString> kestrelioUser;
    std::optional<QString> contactId;
  };
  static const object_db::ClassSchema& schema();
  explicit RNote(const QString& sessionId, const Fields& f = {});
  explicit RNote(object_db::Object o) : Record(std::move(o)) {}
  static RNote fromEJson(const Json& json);

  KQ_TEXT(sessionId)
  KQ_OPT_TEXT(callId)
  KQ_OPT_TEXT(callCategory)
  KQ_OPT_TEXT(participantId)
  KQ_OPT_TEXT(notes)
  KQ_OPT_TEXT(participantPhoneNumber)
  KQ_OPT_TEXT(subject)
  KQ_OPT_TEXT(interactionType)
  KQ_OPT_TEXT(createdDateTime)
  KQ_OPT_TEXT(kestrelioUser)
  KQ_OPT_TEXT(contactId)
};

}  // namespace app_storage
