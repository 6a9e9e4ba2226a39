#pragma once
// The stored voicemails of the inbox, keyed by the back end's voicemail id. The
// contact mapping class is declared for the file's layout and never written.

#include "app_storage/realm_storage/record.h"
#include "entities/voicemail.h"

namespace app_storage {

class RVoicemail : public Record {
 public:
  struct Fields {
    std::optional<bool> isRead;
    std::optional<bool> isDeleted;
    std::optional<QString> callerId;
    std::optional<QString> callerIdName;
    std::optional<QString> number;
    std::optional<QString> numberName;
    std::optional<qint64> emailSent;
    std::optional<qint64> emailError;
    std::optional<QString> accessKey;
    std::optional<QString> storageId;
    std::optional<bool> transcribed;
    std::optional<qint64> fileSize;
    std::optional<QString> transcribedText;
    std::optional<QString> contactId;
    std::optional<QString> contactName;
  };
  static const object_db::ClassSchema& schema();
  RVoicemail(const QString& id, const QString& userId, const QString& customerId, qint64 duration,
             const core::DateTime& createdAt, const core::DateTime& updatedAt, const Fields& f = {});
  explicit RVoicemail(object_db::Object o) : Record(std::move(o)) {}
  static RVoicemail fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_TEXT(userId)
  KQ_TEXT(customerId)
  KQ_OPT_BOOL(isRead)
  KQ_OPT_BOOL(isDeleted)
  KQ_OPT_TEXT(callerId)
  KQ_OPT_TEXT(callerIdName)
  KQ_OPT_TEXT(number)
  KQ_OPT_TEXT(numberName)
  KQ_OPT_INT(emailSent)
  KQ_OPT_INT(emailError)
  KQ_OPT_TEXT(accessKey)
  KQ_OPT_TEXT(storageId)
  KQ_OPT_BOOL(transcribed)
  KQ_OPT_INT(fileSize)
  KQ_INT(duration)
  KQ_OPT_TEXT(transcribedText)
  KQ_TIME(createdAt)
  KQ_TIME(updatedAt)
  KQ_OPT_TEXT(contactId)
  KQ_OPT_TEXT(contactName)

  // Write accessors of the optional properties (inside a write transaction when stored).
  void setIsRead(std::optional<bool> v) { object_.set(u"isRead", v); }
  void setIsDeleted(std::optional<bool> v) { object_.set(u"isDeleted", v); }
  void setCallerId(std::optional<QString> v) { object_.set(u"callerId", v); }
  void setCallerIdName(std::optional<QString> v) { object_.set(u"callerIdName", v); }
  void setNumber(std::optional<QString> v) { object_.set(u"number", v); }
  void setNumberName(std::optional<QString> v) { object_.set(u"numberName", v); }
  void setEmailSent(std::optional<qint64> v) { object_.set(u"emailSent", v); }
  void setEmailError(std::optional<qint64> v) { object_.set(u"emailError", v); }
  void setAccessKey(std::optional<QString> v) { object_.set(u"accessKey", v); }
  void setStorageId(std::optional<QString> v) { object_.set(u"storageId", v); }
  void setTranscribed(std::optional<bool> v) { object_.set(u"transcribed", v); }
  void setFileSize(std::optional<qint64> v) { object_.set(u"fileSize", v); }
  void setTranscribedText(std::optional<QString> v) { object_.set(u"transcribedText", v); }
  void setContactId(std::optional<QString> v) { object_.set(u"contactId", v); }
  void setContactName(std::optional<QString> v) { object_.set(u"contactName", v); }

  // Absent read and deleted flags read as false; the mapping only when both the
  // contact id and name are stored.
  entities::Voicemail toEntity() const;
};

class RContactMapping : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RContactMapping(std::optional<QString> contactId = std::nullopt,
                           std::optional<QString> contactName = std::nullopt);
  explicit RContactMapping(object_db::Object o) : Record(std::move(o)) {}

  KQ_OPT_TEXT(contactId)
  KQ_OPT_TEXT(contactName)
};

}  // namespace app_storage
