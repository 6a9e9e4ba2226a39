/*
 * Builds a stored team from its id and name and writes it as JSON through the team entity, taking
 * its schema from TeamStorage's class list.
 */
#include "app_storage/realm_storage/teams/models/r_team.h"

#include "app_storage/realm_storage/teams/team_storage.h"

namespace app_storage::r_team {

KQ_DEFINE_DECLARED_RECORD(RTeam, KQ_R_TEAM_FIELDS, TeamStorage::findClass)

RTeam::RTeam(const QString& id, const QString& name) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"name", name);
}

Json RTeam::toJson() const { return toEntity().toJson(); }

}  // namespace app_storage::r_team
