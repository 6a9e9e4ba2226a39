/*
 * Expands the sync-status field list into the record's schema, constructor, JSON form and merge,
 * so that a field added to the list reaches each of them. copyWith() chains the rest: fields()
 * reads this record, overlay() merges, the constructor builds the new one.
 */
#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"

namespace app_storage {

// The file holds one class and links none.
KQ_DEFINE_DECLARED_RECORD(RSyncStatus, KQ_R_SYNC_STATUS_FIELDS,
                          [](const QString&) -> const object_db::ClassSchema* { return nullptr; })

RSyncStatus::RSyncStatus(const QString& id, const Fields& f) : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_SYNC_STATUS_FIELDS)
  KQ_FIELD_SETS(KQ_R_SYNC_STATUS_FIELDS)
}

KQ_DEFINE_DECLARED_JSON(RSyncStatus, KQ_R_SYNC_STATUS_FIELDS)

RSyncStatus::Fields RSyncStatus::fields() const {
  Fields f;
  KQ_FIELD_READS(KQ_R_SYNC_STATUS_FIELDS)
  return f;
}

RSyncStatus::Fields RSyncStatus::overlay(const Fields& given, const Fields& own) {
  Fields out;
  KQ_FIELD_OVERLAY(KQ_R_SYNC_STATUS_FIELDS)
  return out;
}

// An absent value in `c` means "keep", so a copy cannot clear a stored field.
RSyncStatus RSyncStatus::copyWith(const Changes& c) const { return RSyncStatus(c.id.value_or(id()), overlay(c, fields())); }

}  // namespace app_storage
