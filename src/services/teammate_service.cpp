/*
 * Reads one page of users or the list of teams from the server and converts the records into the
 * application's models. While nobody is signed in, both calls return an empty list without sending
 * a request. They differ on failure: fetchTeammates() prints the error and raises it again, while
 * fetchTeams() only prints it and returns an empty list, which a caller cannot tell from a company
 * without teams.
 */
#include "services/teammate_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace services {

graphql::UserRole TeammateService::roleFromText(const QString& role) {
  const QString upper = role.toUpper();
  if (upper == u"ADMIN") return graphql::UserRole::ADMIN;
  if (upper == u"SUPERVISOR") return graphql::UserRole::SUPERVISOR;
  return graphql::UserRole::AGENT;
}

QCoro::Task<std::vector<TeammateModel>> TeammateService::fetchTeammates(qint64 limit, std::optional<QString> search,
                                                                        Filters filters) {
  if (!signedIn()) co_return std::vector<TeammateModel>{};
  try {
    graphql::InputUserFilterInput::Args args;
    args.search = search;
    if (filters.teamIds) args.teamIds = std::vector<QString>(filters.teamIds->begin(), filters.teamIds->end());
    // An empty role list leaves the argument out, unlike an empty list of team ids above.
    if (filters.roles && !filters.roles->isEmpty()) {
      std::vector<std::optional<graphql::UserRole>> roles;
      // Names are mapped one by one and duplicates stay, so "admin" and "guest" give ADMIN and
      // AGENT.
      for (const QString& r : *filters.roles) roles.emplace_back(roleFromText(r));
      args.roles = std::move(roles);
    }
    if (filters.teamIds && !filters.teamIds->isEmpty()) args.includeTeamSupervisors = true;
    const graphql::InputUserFilterInput filter(args);
    // Every page from the server: a synchronisation or a refresh answered from the client's
    // cache would never see a change made since the first one.
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::TeammateList>>(graphql::FetchPolicy::networkOnly);
    const std::optional<graphql::TeammateList> page =
        co_await graphql::Query::usersList(filter, filters.offset, limit, graphql::fieldmaps::teammates(), options);
    if (!page) co_return std::vector<TeammateModel>{};
    console(QStringLiteral("[TeammateService] Fetched %1 teammates from API").arg(page->items.size()));
    std::vector<TeammateModel> out;
    out.reserve(page->items.size());
    // The model is built from the record's JSON form, so a key renamed on one side must be renamed
    // on the other.
    for (const graphql::Teammate& t : page->items) out.push_back(TeammateModel::fromJson(t.toJson()));
    co_return out;
  } catch (const std::exception& e) {
    console(QStringLiteral("[TeammateService] Error fetching teammates: ") + errorText(e));
    throw;
  }
}

QCoro::Task<std::vector<contacts::Team>> TeammateService::fetchTeams() {
  if (!signedIn()) co_return std::vector<contacts::Team>{};
  // Declared outside the try block: after a failure it is still empty, and the loop below is
  // skipped.
  std::optional<graphql::TeamListResult> answer;
  try {
    const graphql::InputTeamFilterInput filter({});
    const std::optional<Json> fields = graphql::fieldmaps::teams();
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::TeamListResult>>(graphql::FetchPolicy::networkOnly);
    answer = co_await graphql::Query::teams(filter, fields, options);
  } catch (const std::exception& e) {
    console(QStringLiteral("error fetching teams ") + errorText(e));
  }
  std::vector<contacts::Team> out;
  if (answer && answer->data) {
    for (const graphql::Team& t : *answer->data) out.push_back(contacts::Team{t.id, t.name});
  }
  co_return out;
}

}  // namespace services
