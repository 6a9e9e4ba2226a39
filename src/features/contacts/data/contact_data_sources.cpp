/*
 * Feeds the contact list from the back end and from the contacts file, mostly as streams that
 * deliver one page at a time. Each remote stream runs a coroutine that requests a page, turns its
 * models into entities and delivers them; the local one reads stored pages, giving the event loop
 * a turn between them. The remote streams share one loading flag and one total, so the latest
 * write counts when several run. As a source can be destroyed while a coroutine waits, the remote
 * streams check a lifetime guard after each wait, before touching members.
 */
#include "features/contacts/data/contact_data_sources.h"

#include "app_storage/realm_storage/contacts/contact_storage.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "features/contacts/data/non_crm_writes.h"
#include "graphql/operation.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"
#include "core/coro/on_pool.h"

#include <QThreadPool>

namespace contacts {

using app_logger::Log;

namespace {

QString num(qint64 v) { return QString::number(v); }

// A page's contacts as entities, made (and the page's models freed) on a worker: for a
// page of thousands, on the event loop, that alone held it for a frame or more.
QCoro::Task<ContactList> entitiesOffLoop(std::vector<services::ContactModel> models) {
  auto convert = [models = std::move(models)]() mutable {
    // Moved out of the closure into a local, so the models are freed when this body returns, not
    // whenever the closure is destroyed. The lambda is mutable for this move.
    const std::vector<services::ContactModel> page = std::move(models);
    return services::toEntities(page);
  };
  return core::onPool<ContactList>(QThreadPool::globalInstance(), std::move(convert));
}

// The producer of a data source's stream, or nothing when the source is gone by the
// time the stream starts.
template <class F>
ContactListStream::Ptr startGuarded(core::LifetimeGuard alive, F body) {
  // The producer is a plain function that returns a task, not a coroutine itself, so its captures
  // are not needed once the task exists. The bodies passed in call member coroutines that take
  // their arguments by value and keep them in their own frame.
  return ContactListStream::start([alive, body = std::move(body)](ContactListStream::Ptr s) -> QCoro::Task<> {
    // The body uses the source's this pointer, so it may be called only while the source lives;
    // otherwise a task that ends at once takes its place.
    if (!alive) return []() -> QCoro::Task<> { co_return; }();
    return body(std::move(s));
  });
}

}  // namespace

RemoteDataSourceImpl::RemoteDataSourceImpl(std::shared_ptr<services::ContactService> service)
    : service_(service ? std::move(service) : std::make_shared<services::ContactService>()) {}

ContactListStream::Ptr RemoteDataSourceImpl::fetchContactsWithFilters(bool, qint64) {
  return startGuarded(lifetime_.guard(), [this](ContactListStream::Ptr s) { return fullSync(std::move(s)); });
}

// Asks for pages at offsets 0, 50, 100 and so on until a page is empty, a request fails, the
// stream is closed or the request limit is met. With 10 requests the last offset is 450, so at
// most 500 contacts come in and the offset limit is not reached.
QCoro::Task<> RemoteDataSourceImpl::fullSync(ContactListStream::Ptr out) {
  const auto alive = lifetime_.guard();
  // A copy held by the coroutine keeps the service alive through the request, even if the source
  // goes meanwhile.
  const auto service = service_;
  int requests = 0;
  qint64 offset = 0;
  while (offset <= kMaxOffset && requests < kMaxFullSyncRequests && out->isOpen()) {
    isLoadingMore_ = true;
    Log::d(QStringLiteral("ContactBloc: RemoteDataSource: Contacts PageOffset: ") + num(offset) +
           QStringLiteral(", requestCount: ") + num(requests) + QStringLiteral(", isLoadingMore: true"));
    services::ContactsResponse page;
    std::optional<QString> failure;
    try {
      page = co_await service->syncContactsWithFilter(offset);
    } catch (const std::exception& e) {
      // The error is kept as text instead of being handled here, so the lifetime check below comes
      // first for success and failure alike.
      failure = services::errorText(e);
    }
    if (!alive) co_return;
    if (failure) {
      services::console(*failure);
      out->markFailed();
      break;
    }
    // Leaves before the total is written, so the empty page that ends the list does not change it.
    if (page.contacts.empty()) break;
    totalCount_ = page.total;
    ContactList converted = co_await entitiesOffLoop(std::move(page.contacts));
    // Needed a second time: the source can also go while the worker converts the page.
    if (!alive) co_return;
    out->deliver(converted);
    ++requests;
    // Steps by the page size, not by the number received; a short page is therefore followed by
    // one more request, which finds the end.
    offset += kFullSyncPage;
  }
  // Reached by each way out of the loop except the loss of the source. After a failure the closing
  // empty list is still delivered, with the stream already marked as failed.
  isLoadingMore_ = false;
  out->deliver({});
}

ContactListStream::Ptr RemoteDataSourceImpl::fetchContactPeriodically(QString createdFrom, qint64,
                                                                      QString updatedFrom) {
  return startGuarded(lifetime_.guard(), [this, createdFrom, updatedFrom](ContactListStream::Ptr s) {
    return periodic(std::move(s), createdFrom, updatedFrom);
  });
}

// Works like fullSync() but has no limit on requests: the offset limit alone bounds it, at 100000
// / 20 + 1 = 5001 pages.
QCoro::Task<> RemoteDataSourceImpl::periodic(ContactListStream::Ptr out, QString createdFrom, QString updatedFrom) {
  const auto alive = lifetime_.guard();
  const auto service = service_;
  qint64 offset = 0;
  while (offset <= kMaxOffset && out->isOpen()) {
    isLoadingMore_ = true;
    Log::d(QStringLiteral("ContactBloc: RemoteDataSource: Periodic Contacts PageOffset: ") + num(offset) +
           QStringLiteral(", isLoadingMore: true"));
    services::ContactsResponse page;
    std::optional<QString> failure;
    try {
      page = co_await service->fetchContactPeriodically(createdFrom, offset, updatedFrom);
    } catch (const std::exception& e) {
      failure = services::errorText(e);
    }
    if (!alive) co_return;
    if (failure) {
      Log::d(QStringLiteral("ContactBloc Error ") + *failure);
      out->markFailed();
      break;
    }
    if (page.contacts.empty()) break;
    totalCount_ = page.total;
    ContactList converted = co_await entitiesOffLoop(std::move(page.contacts));
    if (!alive) co_return;
    out->deliver(converted);
    offset += kPeriodicPage;
  }
  isLoadingMore_ = false;
  out->deliver({});
}

ContactListStream::Ptr RemoteDataSourceImpl::fetchContactWithMoreFilters(qint64 offset, QStringList types,
                                                                         MoreFilters filters) {
  return startGuarded(lifetime_.guard(), [this, offset, types, filters](ContactListStream::Ptr s) {
    return morePage(std::move(s), offset, types, filters);
  });
}

QCoro::Task<> RemoteDataSourceImpl::morePage(ContactListStream::Ptr out, qint64 offset, QStringList types,
                                             MoreFilters f) {
  const auto alive = lifetime_.guard();
  const auto service = service_;
  isLoadingMore_ = true;
  services::ContactsResponse page;
  std::optional<QString> failure;
  try {
    page = co_await service->fetchContactWithMoreFilters(f.createdByUserIds, f.entities, f.privateAndSharedOnly, f.limit,
                                                         offset, f.query, f.teamIdList, types);
  } catch (const std::exception& e) {
    failure = services::errorText(e);
  }
  if (!alive) co_return;
  // Cleared ahead of the failure branch, so a failed request does not leave the flag set.
  isLoadingMore_ = false;
  if (failure) {
    services::console(*failure);
    out->markFailed();
    co_return;
  }
  if (!page.contacts.empty()) totalCount_ = page.total;
  // Converted on the event loop, unlike the synchronisation pages. An empty page is delivered as
  // well, which tells "nothing found" from a failure, where no list comes.
  out->deliver(services::toEntities(page.contacts));
}

QCoro::Task<qint64> RemoteDataSourceImpl::fetchContactCount(bool privateAndSharedOnly) {
  const auto alive = lifetime_.guard();
  const auto service = service_;
  const qint64 total = co_await service->fetchContactCount(privateAndSharedOnly);
  // Stands between the wait and the first write to a member, as the source may have gone during
  // the request.
  alive.check();
  totalCount_ = total;
  Log::d(QStringLiteral("ContactBloc: Fetched contact count: ") + num(total));
  co_return total;
}

QCoro::Task<std::vector<ContactModel>> RemoteDataSourceImpl::fetchContacts(bool privateAndSharedOnly, qint64,
                                                                           qint64 offset,
                                                                           std::optional<QString> query) {
  // No member is used after the wait, so the copied service is enough and no guard is taken.
  const auto service = service_;
  try {
    std::vector<ContactModel> page = co_await service->fetchContacts(privateAndSharedOnly, offset, query);
    co_return page;
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
  co_return std::vector<ContactModel>{};
}

QCoro::Task<Result<bool>> RemoteDataSourceImpl::deleteContact(QString id) { return deleteServiceKeptContact(id); }

// Captures the storage and a guard instead of this; readPages() is static for the same reason. The
// storage must outlive this source, which only refers to it.
ContactListStream::Ptr LocalDataSourceImpl::getContacts() {
  app_storage::AppStorage* storage = &storage_;
  const auto alive = lifetime_.guard();
  return ContactListStream::start(
      [storage, alive](ContactListStream::Ptr s) { return readPages(std::move(s), storage, alive); });
}

QCoro::Task<> LocalDataSourceImpl::readPages(ContactListStream::Ptr out, app_storage::AppStorage* storage,
                                             core::LifetimeGuard alive) {
  // saveContacts() stores in the background, so a read started right after it would miss those
  // contacts without this wait.
  if (storage->contactWritesPending()) co_await storage->contactWritesSettled();
  for (qint64 offset = 0; offset <= kMaxOffset; offset += kPage) {
    // Checked for every page, since the source or the reader can go during the turn given up at
    // the end of the loop.
    if (!alive || !out->isOpen()) co_return;
    // One read of the file for the page: contacts are also stored on a worker, and a
    // commit between the statements of a conversion could delete the rows it follows.
    ContactList page;
    storage->contactsRealm().readTogether([&] {
      const auto stored = storage->getContacts();
      // The skip is held to the count: with 450 contacts the offsets 0, 200 and 400 give 200, 200
      // and 50, and 600 becomes 450, which gives an empty page and ends the loop. The count is
      // taken anew for each page, as saves can come in between.
      const qint64 skip = std::min(offset, stored.count());
      const std::vector<app_storage::RContact> records = stored.list(skip, kPage);
      page.reserve(records.size());
      for (const app_storage::RContact& r : records) page.push_back(r.toContact());
    });
    // The end is told by the stream ending, without the closing empty list that the
    // synchronisations send.
    if (page.empty()) co_return;
    out->deliver(page);
    // The next page on a later turn: the window stays responsive while a large file is read.
    co_await nextTurn();
  }
}

std::optional<entities::Contact> LocalDataSourceImpl::firstStoredContact() const {
  std::optional<entities::Contact> out;
  storage_.contactsRealm().readTogether([&] {
    // Converted inside the read, for the reason given in readPages().
    if (const auto first = storage_.getContacts().firstOrNone()) out = first->toContact();
  });
  return out;
}

void LocalDataSourceImpl::deleteAllContacts() {
  object_db::Database& db = storage_.contactsRealm();
  db.write([&] {
    // Goes by the storage's own list of classes, so a class added there is emptied here too.
    for (const auto& cls : app_storage::ContactStorage::classes()) db.deleteAll(cls->name());
  });
}

// Joins the ids into one filter, id = a or id = b and so on, and runs a single query. An id given
// twice still yields its contact once, and an id not stored is passed over.
ContactList LocalDataSourceImpl::contactsWithIds(const QStringList& ids) const {
  ContactList out;
  // Also keeps the filter below from being read while unset.
  if (ids.isEmpty()) return out;
  std::optional<object_db::Filter> any;
  for (const QString& id : ids) {
    const object_db::Filter one = object_db::Filter::equals(QStringLiteral("id"), id);
    any = any ? (*any || one) : one;
  }
  storage_.contactsRealm().readTogether([&] {
    for (const app_storage::RContact& r : storage_.getContacts().where(*any).list()) out.push_back(r.toContact());
  });
  return out;
}

// Returns before anything is stored. The closure has its own copy of the list, because it runs
// after the caller may have dropped the original.
void LocalDataSourceImpl::saveContacts(const ContactList& contacts) {
  if (contacts.empty()) return;
  // A synchronisation page can hold thousands: made into records and stored on a worker,
  // in the order the pages came; the stored pages are read after it (readPages).
  storage_.saveContactsInBackground([contacts] {
    std::vector<app_storage::RContact> records;
    records.reserve(contacts.size());
    for (const entities::Contact& c : contacts) records.push_back(storage::toRContact(c));
    return records;
  });
}

}  // namespace contacts
