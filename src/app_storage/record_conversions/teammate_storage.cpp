/*
 * Copies a colleague and its phone numbers into new stored records. Plain fields travel in a
 * Fields bundle through the constructor, while the numbers and team ids are added afterwards one
 * by one in their source order.
 */
#include "app_storage/record_conversions/teammate_storage.h"

namespace storage {

using app_storage::RTeammate;
using app_storage::r_teammate::RPhoneNumber;

RPhoneNumber toRPhoneNumber(const entities::TeammatePhoneNumber& n) {
  RPhoneNumber::Fields f;
  f.active = n.active;
  f.name = n.name;
  f.routingData = n.routingData;
  f.routingLocationName = n.routingLocationName;
  f.updatedAt = n.updatedAt;
  // The record takes the routing type as a plain text, so an absent one is stored as a null
  // QString.
  return RPhoneNumber(n.id, n.number, n.routingType.value_or(QString()), n.createdAt, f);
}

RTeammate toRTeammate(const entities::Teammate& t) {
  RTeammate::Fields f;
  f.createdAt = t.createdAt;
  f.email = t.email;
  f.emergencyAddress = t.emergencyAddress;
  f.emergencyPhoneNumber = t.emergencyPhoneNumber;
  f.extension = t.extension;
  f.firstName = t.firstName;
  f.imageUrl = t.imageUrl;
  f.lastName = t.lastName;
  // Only a JSON string is kept; an object, number or null leaves presence unset, and the check
  // keeps get from throwing.
  if (t.presence && t.presence->is_string()) f.presence = QString::fromStdString(t.presence->get<std::string>());
  f.role = t.role;
  f.timezone = t.timezone;
  f.updatedAt = t.updatedAt;
  RTeammate r(t.id, f);
  if (t.defaultPhoneNumber) r.setDefaultPhoneNumber(toRPhoneNumber(*t.defaultPhoneNumber));
  if (t.phoneNumbers)
    for (const auto& n : *t.phoneNumbers) r.appendPhoneNumber(toRPhoneNumber(n));
  if (t.teamIds)
    for (const auto& id : *t.teamIds) r.appendTeamId(id);
  if (t.supervisedTeamIds)
    for (const auto& id : *t.supervisedTeamIds) r.appendSupervisedTeamId(id);
  return r;
}

}  // namespace storage
