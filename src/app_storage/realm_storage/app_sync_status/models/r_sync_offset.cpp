#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;

const ClassSchema& RSyncOffset::schema() {
  static const ClassSchema s(QStringLiteral("RSyncOffset"), ClassSchema::Kind::TopLevel,
                             {Property::text(QStringLiteral("id")).asPrimaryKey(),
                              Property::integer(QStringLiteral("contactOffset")).asOptional().withDefault(qint64(0)),
                              Property::timestamp(QStringLiteral("contactLastSync")).asOptional()});
  return s;
}

RSyncOffset::RSyncOffset(const QString& id, std::optional<qint64> contactOffset,
                         std::optional<core::DateTime> contactLastSync)
    : object_(schema()) {
  object_.set(u"id", id);
  if (contactOffset) object_.set(u"contactOffset", *contactOffset);
  if (contactLastSync) object_.set(u"contactLastSync", *contactLastSync);
}

RSyncOffset::RSyncOffset(object_db::Object object) : object_(std::move(object)) {}

QString RSyncOffset::id() const { return object_.text(u"id").value_or(QString()); }

RSyncOffset RSyncOffset::copyWith(const Changes& c) const {
  return RSyncOffset(c.id.value_or(id()), c.contactOffset ? c.contactOffset : contactOffset(),
                     c.contactLastSync ? c.contactLastSync : contactLastSync());
}

}  // namespace app_storage
