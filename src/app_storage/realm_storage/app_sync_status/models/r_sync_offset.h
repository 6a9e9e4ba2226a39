#pragma once
// The paging offset of the contact list and the time of the last periodic contact
// fetch. The sync-offset file holds exactly one such record.
//
// The fields are declared once, in the list below (stored order; see
// declared_fields.h); the class schema, the getters and the JSON form follow from it.

#include "app_storage/realm_storage/declared_fields.h"

namespace app_storage {

#define KQ_R_SYNC_OFFSET_FIELDS(F)      \
  F(KEY_P, id)                          \
  F(OPT_INT_OR_ZERO_P, contactOffset)   \
  F(OPT_TIME_P, contactLastSync)

class RSyncOffset : public Record {
  KQ_DECLARED_STORED(RSyncOffset, KQ_R_SYNC_OFFSET_FIELDS)
  struct Changes {
    std::optional<QString> id;
    std::optional<qint64> contactOffset;
    std::optional<core::DateTime> contactLastSync;
  };

  // contactOffset left out takes 0; contactLastSync left out is absent.
  explicit RSyncOffset(const QString& id, std::optional<qint64> contactOffset = std::nullopt,
                       std::optional<core::DateTime> contactLastSync = std::nullopt);

  // The contact cache clearing writes the stored record directly (inside a write
  // transaction when managed).
  void setContactOffset(std::optional<qint64> v) { object_.set(u"contactOffset", v); }

  // A new unmanaged record: each given value in place of this record's (read now).
  RSyncOffset copyWith(const Changes& changes = {}) const;
};

}  // namespace app_storage
