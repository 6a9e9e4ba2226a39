#pragma once
// How far the synchronisation of each data area has come: a flag per area telling
// whether it was synchronised once, and the local time of its last synchronisation
// as text. The sync-status file holds exactly one such record.
//
// The fields are declared once, in the list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the merge of two records follow from it.

#include "app_storage/realm_storage/declared_fields.h"

namespace app_storage {

#define KQ_R_SYNC_STATUS_FIELDS(F)            \
  F(KEY_P, id)                                \
  F(OPT_BOOL, isContactSyncedOnce)            \
  F(OPT_BOOL, isTeammateSyncedOnce)           \
  F(OPT_BOOL, isCallSyncedOnce)               \
  F(OPT_BOOL, isQueueCallSyncedOnce)          \
  F(OPT_BOOL, isVoicemailSyncedOnce)          \
  F(OPT_BOOL, isTeamSyncedOnce)               \
  F(OPT_TEXT, contactLastSyncTimestamp)       \
  F(OPT_TEXT, callLastSyncTimestamp)          \
  F(OPT_TEXT, queueCallLastSyncTimestamp)     \
  F(OPT_TEXT, teammateLastSyncTimestamp)      \
  F(OPT_TEXT, voicemailLastSyncTimestamp)     \
  F(OPT_TEXT, teamLastSyncTimestamp)

class RSyncStatus : public Record {
  // Every property but the key may be left out (absent).
  KQ_DECLARED_FIELDS(KQ_R_SYNC_STATUS_FIELDS)
  KQ_DECLARED_STORED(RSyncStatus, KQ_R_SYNC_STATUS_FIELDS)
  struct Changes : Fields {
    std::optional<QString> id;
  };

  explicit RSyncStatus(const QString& id, const Fields& fields = {});

  Fields fields() const;
  // Each value of `given`, else that of `own`.
  static Fields overlay(const Fields& given, const Fields& own);
  // A new unmanaged record: each given value in place of this record's (read now).
  RSyncStatus copyWith(const Changes& changes = {}) const;
};

}  // namespace app_storage
