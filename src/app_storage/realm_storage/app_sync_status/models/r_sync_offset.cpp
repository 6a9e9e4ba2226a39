#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"

namespace app_storage {

// The file holds one class and links none.
KQ_DEFINE_DECLARED_RECORD(RSyncOffset, KQ_R_SYNC_OFFSET_FIELDS,
                          [](const QString&) -> const object_db::ClassSchema* { return nullptr; })

RSyncOffset::RSyncOffset(const QString& id, std::optional<qint64> contactOffset,
                         std::optional<core::DateTime> contactLastSync)
    : Record(schema()) {
  object_.set(u"id", id);
  if (contactOffset) object_.set(u"contactOffset", *contactOffset);
  if (contactLastSync) object_.set(u"contactLastSync", *contactLastSync);
}

Json RSyncOffset::toJson() const {
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_SYNC_OFFSET_FIELDS)
  return o;
}

RSyncOffset RSyncOffset::copyWith(const Changes& c) const {
  return RSyncOffset(c.id.value_or(id()), c.contactOffset ? c.contactOffset : contactOffset(),
                     c.contactLastSync ? c.contactLastSync : contactLastSync());
}

}  // namespace app_storage
