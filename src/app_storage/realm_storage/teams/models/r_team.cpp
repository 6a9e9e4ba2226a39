#include "app_storage/realm_storage/teams/models/r_team.h"

#include "app_storage/realm_storage/teams/team_storage.h"

namespace app_storage::r_team {

const object_db::ClassSchema& RTeam::schema() {
  static const object_db::ClassSchema s(QStringLiteral("RTeam"), object_db::ClassSchema::Kind::TopLevel,
                                        {props::key("id"), props::requiredText("name").asIndexed()});
  return s;
}

RTeam::RTeam(const QString& id, const QString& name) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"name", name);
}

RTeam RTeam::fromEJson(const Json& j) { return RTeam(readEJson(schema(), j, TeamStorage::findClass)); }

}  // namespace app_storage::r_team
