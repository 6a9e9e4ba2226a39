/*
 * Fetches the entity names for the contact filter and picks the answer by the user's CRM access.
 */
#include "features/contacts/data/contact_filter_repository.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"

namespace contacts {

QCoro::Task<QStringList> ContactFilterRemoteDataSourceImpl::getEntity(bool crmAccess) {
  const Json fields = graphql::fieldmaps::contactEntities();
  const std::optional<graphql::GetContactEntitiesResult> result = co_await graphql::Query::getContactEntities(fields);
  QStringList names;
  if (result && result->entities) {
    for (const auto& e : *result->entities)
      if (e) names << *e;
  }
  // Decided after the request, so its failure reaches a user without CRM access too.
  if (!crmAccess) co_return QStringList{QStringLiteral("Local")};
  co_return names;
}

}  // namespace contacts
