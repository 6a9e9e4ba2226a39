/*
 * Reads a team from JSON; braces evaluate in order, so a bad "id" fails before "name" is read.
 */
#include "entities/team.h"

#include "entities/json_read.h"

namespace contacts {

Team Team::fromJson(const Json& json) {
  namespace jr = entities::json_read;
  return Team{jr::requiredText(json, "id"), jr::requiredText(json, "name")};
}

}  // namespace contacts
