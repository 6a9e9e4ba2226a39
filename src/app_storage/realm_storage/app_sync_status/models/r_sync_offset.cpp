/*
 * Builds the sync-offset record's schema, constructor and JSON form from one field list, and
 * copies through that constructor.
 */
#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"

namespace app_storage {

// The file holds one class and links none.
KQ_DEFINE_DECLARED_RECORD(RSyncOffset, KQ_R_SYNC_OFFSET_FIELDS,
                          [](const QString&) -> const object_db::ClassSchema* { return nullptr; })

RSyncOffset::RSyncOffset(const QString& id, std::optional<qint64> contactOffset,
                         std::optional<core::DateTime> contactLastSync)
    : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_SYNC_OFFSET_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RSyncOffset, KQ_R_SYNC_OFFSET_FIELDS)

RSyncOffset RSyncOffset::copyWith(const Changes& c) const {
  // Tests presence, not value: a stored offset of 50 with a given 0 becomes 0. An absent change
  // keeps the old value, so contactLastSync can't be cleared here.
  return RSyncOffset(c.id.value_or(id()), c.contactOffset ? c.contactOffset : contactOffset(),
                     c.contactLastSync ? c.contactLastSync : contactLastSync());
}

}  // namespace app_storage
