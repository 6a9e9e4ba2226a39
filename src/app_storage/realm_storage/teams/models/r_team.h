#pragma once
// The stored teams of the company, kept in step with the back end by the teams
// synchronisation.
//
// The record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the conversions to and from the team entity follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/team.h"

namespace app_storage::r_team {

#define KQ_R_TEAM_FIELDS(F) \
  F(KEY_P, id)              \
  F(TEXT_IX_P, name)

class RTeam : public Record {
  KQ_DECLARED_RECORD(RTeam, contacts::Team, KQ_R_TEAM_FIELDS)
  RTeam(const QString& id, const QString& name);
  static RTeam fromEntity(const contacts::Team& t) { return RTeam(t.id, t.name); }
};

}  // namespace app_storage::r_team
