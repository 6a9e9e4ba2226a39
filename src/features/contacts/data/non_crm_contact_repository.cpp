#include "features/contacts/data/non_crm_contact_repository.h"

namespace non_crm_contact {

ContactRemoteDataSourceImpl::ContactRemoteDataSourceImpl(std::shared_ptr<services::ContactService> service)
    : service_(service ? std::move(service) : std::make_shared<services::ContactService>()) {}

QCoro::Task<std::vector<entities::Contact>> ContactRemoteDataSourceImpl::fetchPrivateOrSharedContacts(
    QStringList createdByUserIds, QStringList teamIds, QString text, qint64 offset) {
  const auto service = service_;
  // No types: the service asks for "Private" and "Shared".
  const std::vector<services::ContactModel> page =
      co_await service->fetchPrivateOrSharedContacts(kPage, offset, text, QStringList{}, createdByUserIds, teamIds);
  co_return services::toEntities(page);
}

ContactRepositoryImpl::ContactRepositoryImpl(std::shared_ptr<ContactRemoteDataSource> remote)
    : remote_(remote ? std::move(remote) : std::make_shared<ContactRemoteDataSourceImpl>()) {}

}  // namespace non_crm_contact
