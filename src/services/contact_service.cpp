/*
 * Fetches pages of contacts, a count and single contacts from the back end and turns the rows into
 * ContactModel objects. Each fetch first tests the sign-in and gives an empty result without
 * sending anything when nobody is signed in. Pages and counts then go through send, and page rows
 * are converted on the global thread pool. Failures of pages and counts reach the caller as
 * exceptions, while the single-contact lookup prints them and gives null. The connection check is
 * shared by all instances, and only syncContactsWithFilter reads it.
 */
#include "services/contact_service.h"

#include "core/coro/on_pool.h"
#include "entities/json_read.h"

#include <QThreadPool>

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace services {

using graphql::FetchPolicy;

namespace {

// The function-local static is created on first use and starts as an empty std::function, which
// means that no check was set.
std::function<bool()>& connectionCheck() {
  static std::function<bool()> check;
  return check;
}

using TextList = std::optional<std::vector<std::optional<QString>>>;

// An empty list is passed on as unset, so the filter argument is left out instead of being sent as
// a list that names nothing.
TextList listOrNone(const QStringList& list) {
  if (list.isEmpty()) return std::nullopt;
  std::vector<std::optional<QString>> out;
  for (const QString& s : list) out.emplace_back(s);
  return out;
}

const QStringList& privateAndShared() {
  static const QStringList types{QStringLiteral("Private"), QStringLiteral("Shared")};
  return types;
}

// A row that cannot be read fails the whole page, naming the row: a page is stored
// and shown whole or not at all.
std::vector<ContactModel> convert(const graphql::ContactsWithFiltersResult& result) {
  std::vector<ContactModel> out;
  out.reserve(result.contacts.size());
  for (size_t i = 0; i < result.contacts.size(); ++i) {
    try {
      out.push_back(ContactModel::fromJson(result.contacts[i].toJson()));
    } catch (const entities::JsonTypeError& e) {
      // The index is put in front of the reader's message, so a third row without an id fails with
      // "contacts[2]: \"id\" is missing".
      throw entities::JsonTypeError("contacts[" + std::to_string(i) + "]: " + e.what());
    }
  }
  return out;
}

// Always asks the network, so a repeated request sees the back end's present state. Nothing is
// caught here: a failed query passes through to the fetch that awaited it.
QCoro::Task<graphql::ContactsWithFiltersResult> send(std::optional<QString> text, std::optional<qint64> limit,
                                                     std::optional<qint64> offset,
                                                     std::optional<graphql::InputContactsWithFiltersInput> filters,
                                                     std::optional<Json> fields = std::nullopt) {
  const auto options = withPolicy<graphql::CustomQueryOptions<graphql::ContactsWithFiltersResult>>(FetchPolicy::networkOnly);
  graphql::ContactsWithFiltersResult r =
      co_await graphql::Query::contactsWithFilter(text, limit, offset, filters, fields, options);
  co_return r;
}

ContactsResponse pageResponse(const graphql::ContactsWithFiltersResult& r) {
  // A page without rows gives a default response and drops the total the back end sent with it, so
  // callers cannot read the overall count from an empty page.
  if (r.contacts.empty()) return {};
  return ContactsResponse{r.total.value_or(0), convert(r)};
}

// A page can hold thousands of contacts: they are made into models on a worker.
QCoro::Task<ContactsResponse> pageResponseOffLoop(graphql::ContactsWithFiltersResult r) {
  // The result is moved into the closure, so the worker owns the rows it reads and depends on
  // nothing in this coroutine's frame.
  auto make = [r = std::move(r)] { return pageResponse(r); };
  co_return co_await core::onPool<ContactsResponse>(QThreadPool::globalInstance(), std::move(make));
}

QCoro::Task<std::vector<ContactModel>> convertOffLoop(graphql::ContactsWithFiltersResult r) {
  auto make = [r = std::move(r)] { return convert(r); };
  co_return co_await core::onPool<std::vector<ContactModel>>(QThreadPool::globalInstance(), std::move(make));
}

}  // namespace

// Replaces the earlier check for every ContactService; passing an empty function goes back to the
// unset state.
void ContactService::setConnectionCheck(std::function<bool()> isConnected) { connectionCheck() = std::move(isConnected); }

QCoro::Task<std::vector<ContactModel>> ContactService::fetchPrivateOrSharedContacts(qint64 limit, qint64 offset,
                                                                                    QString text, QStringList types,
                                                                                    QStringList createdByUserIds,
                                                                                    QStringList teamIdList) {
  if (!signedIn()) co_return std::vector<ContactModel>{};
  // Without types the request is narrowed to Private and Shared, so this method never sends a
  // filter with no types.
  if (types.isEmpty()) types = privateAndShared();
  graphql::InputContactsWithFiltersInput::Args args;
  args.createdByUserIds = listOrNone(createdByUserIds);
  args.teamIdList = listOrNone(teamIdList);
  args.types = listOrNone(types);
  const graphql::InputContactsWithFiltersInput filter(args);
  graphql::ContactsWithFiltersResult r = co_await send(text, limit, offset, filter);
  co_return co_await convertOffLoop(std::move(r));
}

QCoro::Task<ContactsResponse> ContactService::fetchContactWithMoreFilters(QStringList createdByUserIds,
                                                                          QStringList entities,
                                                                          bool crmContactsRestricted, qint64 limit,
                                                                          qint64 offset, std::optional<QString> text,
                                                                          QStringList teamIdList, QStringList types) {
  if (!signedIn()) co_return ContactsResponse{};
  if (crmContactsRestricted) {
    if (types.isEmpty()) types = privateAndShared();
    // The restricted path goes through the other fetch, which takes plain text, so an unset search
    // text becomes an empty one.
    std::vector<ContactModel> list = co_await fetchPrivateOrSharedContacts(limit, offset, text.value_or(QString()), types,
                                                                            createdByUserIds, teamIdList);
    if (list.empty()) co_return ContactsResponse{};
    // The count is the size of this page, not the back end's total, because the inner fetch
    // returns only the rows: a page of 20 out of 300 reports 20. It is taken before the list is
    // moved away.
    const qint64 count = qint64(list.size());
    co_return ContactsResponse{count, std::move(list)};
  }
  graphql::InputContactsWithFiltersInput::Args args;
  args.createdByUserIds = listOrNone(createdByUserIds);
  args.teamIdList = listOrNone(teamIdList);
  args.types = listOrNone(types);
  args.entities = listOrNone(entities);
  const graphql::InputContactsWithFiltersInput filter(args);
  graphql::ContactsWithFiltersResult r = co_await send(text, limit, offset, filter);
  co_return co_await pageResponseOffLoop(std::move(r));
}

QCoro::Task<ContactsResponse> ContactService::fetchContactPeriodically(QString createdOnFromUtc, qint64 offset,
                                                                       QString updatedFromUtc) {
  if (!signedIn()) co_return ContactsResponse{};
  graphql::InputContactsWithFiltersInput::Args args;
  // Both dates are plain texts, so swapping them would still compile: the creation date goes first
  // and the update date second.
  args.dateFilters = graphql::InputContactDateFilters({createdOnFromUtc, updatedFromUtc});
  const graphql::InputContactsWithFiltersInput filter(args);
  graphql::ContactsWithFiltersResult r = co_await send(std::nullopt, 20, offset, filter);
  co_return co_await pageResponseOffLoop(std::move(r));
}

QCoro::Task<qint64> ContactService::fetchContactCount(bool crmContactsRestricted) {
  if (!signedIn()) co_return kDefaultCount;
  graphql::InputContactsWithFiltersInput::Args args;
  // For an unrestricted user the filter object is still sent, with nothing set in it.
  if (crmContactsRestricted) args.types = listOrNone(privateAndShared());
  const graphql::InputContactsWithFiltersInput filter(args);
  graphql::ContactsWithFiltersResult r =
      co_await send(std::nullopt, std::nullopt, std::nullopt, filter, graphql::fieldmaps::contactCount());
  // Only the total is read, so no limit or offset is given and no rows are converted. A result
  // without a total counts as 0, the same as being signed out.
  co_return r.total.value_or(kDefaultCount);
}

QCoro::Task<std::vector<ContactModel>> ContactService::fetchContacts(bool crmContactsRestricted, qint64 offset,
                                                                     std::optional<QString> text) {
  if (!signedIn()) co_return std::vector<ContactModel>{};
  if (crmContactsRestricted) {
    std::vector<ContactModel> list =
        co_await fetchPrivateOrSharedContacts(20, offset, text.value_or(QString()), privateAndShared());
    co_return list;
  }
  // Passes no filter object at all, unlike the restricted branch, which limits the types to
  // Private and Shared.
  graphql::ContactsWithFiltersResult r = co_await send(text, 20, offset, std::nullopt);
  co_return co_await convertOffLoop(std::move(r));
}

QCoro::Task<ContactsResponse> ContactService::syncContactsWithFilter(qint64 offset) {
  const auto& online = connectionCheck();
  // The check is tested for being set before it is called, since calling an empty std::function
  // throws; unset counts as online. Being offline gives the same empty response as having no more
  // contacts, so a caller cannot take it as proof that the synchronisation is complete.
  if (!signedIn() || (online && !online())) co_return ContactsResponse{};
  graphql::ContactsWithFiltersResult r = co_await send(std::nullopt, 50, offset, std::nullopt);
  co_return co_await pageResponseOffLoop(std::move(r));
}

// The inner lookup already prints and swallows a std::exception from the query, so null can mean
// signed out, not found or failed.
QCoro::Task<std::optional<ContactModel>> ContactService::getContactByContactId(QString id) {
  if (!signedIn()) co_return std::nullopt;
  try {
    std::optional<ContactModel> c = co_await getContactFromGraphQL(id);
    co_return c;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching contact: ") + errorText(e));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<ContactModel>> ContactService::getContactFromGraphQL(QString id) {
  if (!signedIn()) co_return std::nullopt;
  try {
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Contact>>(FetchPolicy::networkOnly);
    const std::optional<graphql::Contact> c = co_await graphql::Query::contact(
        id, options);
    if (!c) co_return std::nullopt;
    // Goes through ContactModel's reader and not the shared one, so the id is checked and missing
    // plain numbers are filled in, as for the rows of a page.
    co_return ContactModel::fromJson(c->toJson());
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching contact from GraphQL: ") + errorText(e));
    co_return std::nullopt;
  }
}

}  // namespace services
