#pragma once
// The stored teams of the company, kept in step with the back end by the teams
// synchronisation.

#include "app_storage/realm_storage/record.h"

namespace app_storage::r_team {

class RTeam : public Record {
 public:
  static const object_db::ClassSchema& schema();
  RTeam(const QString& id, const QString& name);
  explicit RTeam(object_db::Object o) : Record(std::move(o)) {}
  static RTeam fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_TEXT(name)
};

}  // namespace app_storage::r_team
