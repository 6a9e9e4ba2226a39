#pragma once
// Stand-in for the stored voicemail of the voicemail database file: the properties the
// voicemail record's conversions write and read. The database work replaces it with
// its stored record class of the same name and properties.

#include "core/time/date_time.h"

#include <QString>
#include <optional>

namespace r_voicemail {

struct RVoicemail {
  QString id;  // primary key
  QString userId;
  QString customerId;
  qint64 duration = 0;
  core::DateTime createdAt;
  core::DateTime updatedAt;
  std::optional<bool> isRead;
  std::optional<bool> isDeleted;
  std::optional<bool> transcribed;
  std::optional<QString> callerId;
  std::optional<QString> callerIdName;
  std::optional<QString> number;
  std::optional<QString> numberName;
  std::optional<QString> accessKey;
  std::optional<QString> storageId;
  std::optional<QString> transcribedText;
  std::optional<QString> contactId;
  std::optional<QString> contactName;
  std::optional<qint64> emailSent;
  std::optional<qint64> emailError;
  std::optional<qint64> fileSize;
};

}  // namespace r_voicemail
