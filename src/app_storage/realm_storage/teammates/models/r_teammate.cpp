/*
 * Defines the stored colleague and its phone numbers, and their conversions to and from the
 * entities. The field lists drive most of the copying; presence and presence status are handled by
 * hand, because their entity types differ from the stored text.
 */
#include "app_storage/realm_storage/teammates/models/r_teammate.h"

#include "app_storage/realm_storage/teammates/teammate_storage.h"

namespace app_storage {

namespace r_teammate {

KQ_DEFINE_DECLARED_OF_KIND(RPhoneNumber, Embedded, KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS, TeammateStorage::findClass)

RPhoneNumber::RPhoneNumber(const QString& id, const QString& number, const QString& routingType,
                           const core::DateTime& createdAt, const Fields& f, bool active)
    : Record(schema()) {
  KQ_FIELD_PARAM_SETS(KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS)
  KQ_FIELD_SETS(KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS)
}

RPhoneNumber RPhoneNumber::fromEntity(const entities::TeammatePhoneNumber& n) {
  // active is passed on explicitly, since the constructor's default of true would turn an inactive
  // number into an active one.
  return RPhoneNumber(n.id, n.number, n.routingType.value_or(QString()), n.createdAt, fieldsFrom(n), n.active);
}

// Goes through the entity, so this is the entity's JSON form and not the Extended JSON of toEJson.
Json RPhoneNumber::toJson() const { return toEntity().toJson(); }

}  // namespace r_teammate

KQ_DEFINE_DECLARED_RECORD(RTeammate, KQ_R_TEAMMATE_FIELDS, TeammateStorage::findClass)

RTeammate::RTeammate(const QString& id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  KQ_FIELD_SETS(KQ_R_TEAMMATE_FIELDS)
}

RTeammate RTeammate::fromEntity(const entities::Teammate& t) {
  Fields f = fieldsFrom(t);
  // The property holds text, so a presence of another JSON kind is not converted.
  if (t.presence && t.presence->is_string()) f.presence = QString::fromStdString(t.presence->get<std::string>());
  return RTeammate(t.id, f);
}

Json RTeammate::toJson() const { return toTeammate().toJson(); }

QString mapPresenceStatusFromString(const std::optional<QString>& stored) {
  if (!stored) return QStringLiteral("NONE");
  const QString upper = stored->toUpper();
  // "Busy" becomes "BUSY" and matches; " busy" keeps its space and falls through to "NONE".
  for (const char* known : {"AVAILABLE", "BUSY", "OFFLINE"})
    if (upper == QLatin1String(known)) return upper;
  return QStringLiteral("NONE");
}

entities::Teammate RTeammate::toTeammate() const {
  entities::Teammate t;
  copyTo(t);
  if (const auto p = presence()) t.presence = Json(p->toStdString());
  // The result is dereferenced unchecked, so presenceStatusNamed must know all four names the
  // mapping can return.
  t.presenceStatus = *entities::presenceStatusNamed(mapPresenceStatusFromString(presenceStatus()));
  return t;
}

}  // namespace app_storage
