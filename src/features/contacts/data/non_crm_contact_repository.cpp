/*
 * Lists private and shared contacts page by page and sends single creates and updates. Calls pass
 * through the repository to the remote data source, which turns to the contact service for pages
 * and to the shared mutation helpers for writes. Both constructors build their own dependency when
 * given null, so a whole chain can be made without arguments.
 */
#include "features/contacts/data/non_crm_contact_repository.h"

#include "features/contacts/data/non_crm_writes.h"

namespace non_crm_contact {

ContactRemoteDataSourceImpl::ContactRemoteDataSourceImpl(std::shared_ptr<services::ContactService> service)
    : service_(service ? std::move(service) : std::make_shared<services::ContactService>()) {}

QCoro::Task<std::vector<entities::Contact>> ContactRemoteDataSourceImpl::fetchPrivateOrSharedContacts(
    QStringList createdByUserIds, QStringList teamIds, QString text, qint64 offset) {
  // Held in the frame so that the service outlives the await even if this data source does not.
  const auto service = service_;
  // No types: the service asks for "Private" and "Shared".
  const std::vector<services::ContactModel> page =
      co_await service->fetchPrivateOrSharedContacts(kPage, offset, text, QStringList{}, createdByUserIds, teamIds);
  co_return services::toEntities(page);
}

ContactRepositoryImpl::ContactRepositoryImpl(std::shared_ptr<ContactRemoteDataSource> remote)
    : remote_(remote ? std::move(remote) : std::make_shared<ContactRemoteDataSourceImpl>()) {}

}  // namespace non_crm_contact

namespace non_crm_contact {

QCoro::Task<Result<NonCrmValues>> ContactRemoteDataSourceImpl::addContact(graphql::InputNonCrmCreateContactInput input,
                                                                          bool) {
  // A create input already carries only its own keys with entity "Local": the same for
  // every user.
  std::vector<graphql::InputNonCrmCreateContactInput> one{std::move(input)};
  // Returns the helper's task without awaiting it. The false turns partial matches off, where the
  // review and merge writes pass true.
  return contacts::upsertContacts(false, std::move(one));
}

QCoro::Task<Result<NonCrmValues>> ContactRemoteDataSourceImpl::updateContact(graphql::InputNonCrmUpdateContactInput input,
                                                                             bool localContactsOnly) {
  std::vector<graphql::InputNonCrmUpdateContactInput> one{localContactsOnly ? localOnly(input) : std::move(input)};
  return contacts::updateContacts(false, std::move(one));
}

// Builds a fresh input from a fixed list of fields: whatever is not named here is dropped, so a
// field added to the update input stays out of these users' requests until it is copied here too.
// The creator's and updater's ids are kept, and entity becomes "Local" whatever the input held.
graphql::InputNonCrmUpdateContactInput ContactRemoteDataSourceImpl::localOnly(const graphql::InputNonCrmUpdateContactInput& in) {
  graphql::InputNonCrmUpdateContactInput::Args a;
  // The getter gives raw Json, so each phone is parsed back into its input type. Phones that are
  // absent or not an array leave the field unset, while an empty array is sent on as an empty
  // list.
  if (const std::optional<Json> phones = in.phones(); phones && phones->is_array()) {
    a.phones.emplace();
    for (const Json& p : *phones) a.phones->push_back(graphql::InputNonCrmUpdatePhoneNumbersInput::fromJson(p));
  }
  if (const std::optional<Json> address = in.address()) a.address = graphql::InputNonCrmAddressInput::fromJson(*address);
  a.id = in.id();
  a.type = in.type();
  a.title = in.title();
  a.firstName = in.firstName();
  a.lastName = in.lastName();
  a.emailAddress = in.emailAddress();
  a.company = in.company();
  a.department = in.department();
  a.countryCode = in.countryCode();
  a.customerId = in.customerId();
  a.updatedOn = in.updatedOn();
  a.createdByUserId = in.createdByUserId();
  a.updatedByUserId = in.updatedByUserId();
  a.createdOn = in.createdOn();
  a.externalContactId = in.externalContactId();
  a.instanceId = in.instanceId();
  a.clientConnectorId = in.clientConnectorId();
  a.entity = QStringLiteral("Local");
  return graphql::InputNonCrmUpdateContactInput(a);
}

// Each call builds a new chain, whose data source makes a contact service of its own.
std::shared_ptr<AddContactUseCase> AddContactUseCase::overBackEnd() {
  return std::make_shared<AddContactUseCase>(
      std::make_shared<ContactRepositoryImpl>(std::make_shared<ContactRemoteDataSourceImpl>()));
}

}  // namespace non_crm_contact
