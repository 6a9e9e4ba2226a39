#pragma once
// One voicemail as the voicemail inbox sees it, and the outcome of one page of
// voicemail synchronisation.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/declared_entity.h"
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

// The 25 keys in field order, every key present; absent values as null. The fields
// copied between the voicemail's forms (see copyVoicemailFields) are the ALWAYS rows.
#define KQ_VOICEMAIL_FIELDS(F) \
  F(ALWAYS, QString, id)                                                        \
  F(ALWAYS, QString, userId)                                                    \
  F(ALWAYS, QString, customerId)                                                \
  F(ALWAYS_OWN, bool, isRead)                                                   \
  F(ALWAYS_OWN, bool, isDeleted)                                                \
  F(ALWAYS, std::optional<QString>, callerId)                                   \
  F(ALWAYS, std::optional<QString>, callerIdName)                               \
  F(ALWAYS, std::optional<QString>, number)                                     \
  F(ALWAYS, std::optional<QString>, numberName)                                 \
  F(ALWAYS, std::optional<qint64>, emailSent)                                   \
  F(ALWAYS, std::optional<qint64>, emailError)                                  \
  F(ALWAYS, std::optional<QString>, accessKey)                                  \
  F(ALWAYS, std::optional<QString>, storageId)                                  \
  F(ALWAYS, std::optional<bool>, transcribed)                                   \
  F(ALWAYS, std::optional<qint64>, fileSize)                                    \
  F(ALWAYS, qint64, duration)                                                   \
  F(ALWAYS, std::optional<QString>, transcribedText)                            \
  /* Nothing in this system sets these five; they are written as null. */       \
  F(ALWAYS_OWN, std::optional<Json>, enabled)                                   \
  F(ALWAYS_OWN, std::optional<Json>, text)                                      \
  F(ALWAYS_OWN, std::optional<Json>, type)                                      \
  F(ALWAYS_OWN, std::optional<Json>, audioLink)                                 \
  F(ALWAYS_OWN, std::optional<Json>, voicemailToEmailAble)                      \
  F(ALWAYS, core::DateTime, createdAt)                                          \
  F(ALWAYS, core::DateTime, updatedAt)                                          \
  F(ALWAYS_OWN, std::optional<contact_mapping::ContactMapping>, contactMapping)
struct Voicemail {
  KQ_ENTITY_MEMBERS(KQ_VOICEMAIL_FIELDS)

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
