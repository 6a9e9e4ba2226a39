#pragma once
// One voicemail as the voicemail inbox sees it, and the outcome of one page of
// voicemail synchronisation.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/name_parts.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <optional>
#include <vector>

namespace contact_mapping {
// The contact the back end matched to a voicemail's caller; same shape and JSON form
// as the call-history record's mapping.
using ContactMapping = queue_call::ContactMapping;
}  // namespace contact_mapping

namespace entities {

struct Voicemail {
  QString id;
  QString userId;
  QString customerId;
  bool isRead = false;
  bool isDeleted = false;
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
  qint64 duration = 0;
  std::optional<QString> transcribedText;
  // Nothing in this system sets these five; they are written as null.
  std::optional<Json> enabled;
  std::optional<Json> text;
  std::optional<Json> type;
  std::optional<Json> audioLink;
  std::optional<Json> voicemailToEmailAble;
  core::DateTime createdAt;
  core::DateTime updatedAt;
  std::optional<contact_mapping::ContactMapping> contactMapping;

  // The 25 keys in field order, every key present; absent values as null.
  Json toJson() const;
  // The mapped contact's name; a one-word name is that word, no name "Unknown".
  NameParts getContactName() const;

  friend bool operator==(const Voicemail&, const Voicemail&) = default;
};

struct VoicemailSyncResult {
  std::vector<Voicemail> voicemails;
  std::optional<QString> nextCursor;
  bool hasMore = false;

  // "VoicemailSyncResult(voicemails: 3, nextCursor: abc, hasMore: true)".
  QString toString() const;

  friend bool operator==(const VoicemailSyncResult&, const VoicemailSyncResult&) = default;
};

}  // namespace entities
