#pragma once
// The stored call history: one record per call of the user, keyed by the call id.

#include "app_storage/realm_storage/record.h"
#include "entities/call.h"

namespace app_storage {

class RCall : public Record {
 public:
  struct Fields {
    std::optional<double> duration;
    std::optional<QString> callerPhoneNumber;
    std::optional<QString> calleePhoneNumber;
    std::optional<double> recordingDuration;
    std::optional<QString> contactId;
    std::optional<QString> contactName;
    std::optional<QString> transcribedText;
    std::optional<QString> userId;
    std::optional<QString> answeredAt;
    std::optional<QString> callerName;
    std::optional<QString> calleeName;
    std::optional<QString> queueName;
    std::optional<QString> interactionId;
    std::optional<QString> deviceType;
    std::optional<QString> phoneType;
    std::optional<QString> categoryId;
    std::optional<QString> category;
  };
  static const object_db::ClassSchema& schema();
  // A call without a creation time is stored without one (a report row may lack it).
  RCall(const QString& callId, const QString& id, const QString& typeName, const QString& status,
        const QString& direction, bool isRecorded, std::optional<core::DateTime> createdAt, const Fields& f = {});
  explicit RCall(object_db::Object o) : Record(std::move(o)) {}
  static RCall fromEJson(const Json& json);

  KQ_TEXT(callId)
  KQ_TEXT(id)
  KQ_TEXT(typeName)
  KQ_TEXT(status)
  KQ_TEXT(direction)
  KQ_BOOL(isRecorded)
  KQ_OPT_REAL(duration)
  KQ_OPT_TIME(createdAt)
  KQ_OPT_TEXT(callerPhoneNumber)
  KQ_OPT_TEXT(calleePhoneNumber)
  KQ_OPT_REAL(recordingDuration)
  KQ_OPT_TEXT(contactId)
  KQ_OPT_TEXT(contactName)
  KQ_OPT_TEXT(transcribedText)
  KQ_OPT_TEXT(userId)
  KQ_OPT_TEXT(answeredAt)
  KQ_OPT_TEXT(callerName)
  KQ_OPT_TEXT(calleeName)
  KQ_OPT_TEXT(queueName)
  KQ_OPT_TEXT(interactionId)
  KQ_OPT_TEXT(deviceType)
  KQ_OPT_TEXT(phoneType)
  KQ_OPT_TEXT(categoryId)
  KQ_OPT_TEXT(category)

  // The contact mapping only when both the contact id and name are stored.
  entities::Call toEntity() const;
};

}  // namespace app_storage
