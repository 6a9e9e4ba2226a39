#pragma once
// The company's users as teammates (one page with filters) and its teams.

#include "entities/teammate_model.h"
#include "entities/team.h"
#include "graphql/schema_types.h"
#include "services/feature_records.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>
#include <vector>

namespace services {

using contacts::TeammateModel;

class TeammateService {
 public:
  struct Filters {
    qint64 offset = 0;
    std::optional<QStringList> roles;    // role names in any case; unknown ones count as AGENT
    std::optional<QStringList> teamIds;  // an empty list is sent too
  };

  // One page in the server's order; empty while signed out; failures are raised.
  QCoro::Task<std::vector<TeammateModel>> fetchTeammates(qint64 limit, std::optional<QString> search, Filters filters);
  QCoro::Task<std::vector<TeammateModel>> fetchTeammates(qint64 limit, std::optional<QString> search) {
    return fetchTeammates(limit, std::move(search), Filters{});
  }
  // Every team; empty while signed out or when the request fails.
  QCoro::Task<std::vector<contacts::Team>> fetchTeams();

  // "ADMIN", "SUPERVISOR", everything else AGENT (by the upper-case form).
  static graphql::UserRole roleFromText(const QString& role);
};

}  // namespace services
