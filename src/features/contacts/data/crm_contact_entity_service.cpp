/*
 * Asks the back end for the CRM settings and copies each listed entity's name and url into plain
 * values.
 */
#include "features/contacts/data/crm_contact_entity_service.h"

#include "graphql/operations.h"

namespace contacts {

QCoro::Task<std::vector<CrmEntity>> CrmContactEntityService::getCrmEntities() {
  graphql::CustomQueryOptions<graphql::GetCrmSettings> options;
  options.fetchPolicy = graphql::FetchPolicy::networkOnly;
  const std::optional<graphql::GetCrmSettings> answer = co_await graphql::Query::getCrmSettings(options);
  std::vector<CrmEntity> out;
  if (!answer || !answer->entities) co_return out;
  for (const auto& item : *answer->entities) {
    // Items are optional: a null one is skipped, so the result can be shorter than the answer's
    // list.
    if (!item) continue;
    out.push_back(CrmEntity{item->name, item->url});
  }
  co_return out;
}

}  // namespace contacts
