#pragma once
// A user as the GraphQL server gives one, with only the fields the schema requires
// besides the id and the names.

#include "graphql/schema_types.h"

namespace kqtest {

inline graphql::User serverUser(const QString& first, const QString& last) {
  return graphql::User::fromJson(Json{{"__typename", "User"}, {"id", "u1"}, {"firstName", first.toStdString()},
                                      {"lastName", last.toStdString()}, {"email", "u1@example.com"}, {"role", "AGENT"},
                                      {"extension", "204"}, {"phoneNumbers", Json::array()},
                                      {"createdAt", "2026-01-01T00:00:00.000Z"}, {"updatedAt", "2026-01-01T00:00:00.000Z"},
                                      {"credentials", Json::array()}});
}

}  // namespace kqtest
