/*
 * Fetches the user's own calls through CallService, and a contact's type through a direct GraphQL
 * query, and hands them on as entities. Each task copies the shared flags first, checks closed
 * before sending and again after the await, and keeps what it needs in its own frame, so it can
 * finish after the source is gone. Sign-in is left to the service except for pages without a
 * window. Failed requests are written to the console and read as an empty result.
 */
#include "features/calls/call_activity/data/data_sources/remote/remote_datasource.h"

#include "app_storage/app_storage.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace call_activity {

namespace {

using Flags = RemoteDataSourceImpl::Flags;
using Sink = ListStream<entities::Call>::Sink;

// A missing page gives an empty list, the same as a page without items.
std::vector<entities::Call> entitiesOf(const std::optional<models::CallListResult>& page) {
  std::vector<entities::Call> out;
  if (page)
    for (const auto& m : page->items) out.push_back(m.toEntity());
  return out;
}

// With 500 calls it adds the 500 and then an empty list. A missing page gives two empty lists,
// while a failure or no sign-in gives just the closing one.
QCoro::Task<> pageWithoutWindow(Sink sink, std::shared_ptr<Flags> flags, CallService service, int offset) {
  if (flags->closed) {
    sink.add({});
    co_return;
  }
  if (services::signedIn()) {
    try {
      const auto page = co_await service.syncCalls(offset);
      services::console(QStringLiteral("RemoteDataSource: Calls PageOffset: %1, count: %2")
                            .arg(offset)
                            .arg(page ? page->items.size() : 0));
      if (!flags->closed) sink.add(entitiesOf(page));
    } catch (const std::exception& e) {
      services::console(services::errorText(e));
    }
  }
  if (!flags->closed) sink.add({});
}

// The page goes to the listeners before the stored calls are counted, so its save is already given
// by then. A failed request skips the count and gives two empty lists. The storage pointer is used
// after the first await and must outlive the task, not just the source.
QCoro::Task<> windowPage(Sink sink, std::shared_ptr<Flags> flags, CallService service, app_storage::AppStorage* storage,
                         core::DateTime from, core::DateTime to) {
  if (flags->closed) {
    sink.add({});
    co_return;
  }
  flags->loadingMore = true;
  bool failed = false;
  try {
    const auto page = co_await service.syncCalls(1, from, to);
    if (!flags->closed) sink.add(entitiesOf(page));
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    failed = true;
    if (!flags->closed) sink.add({});
  }
  if (!failed) {
    // Counted on a worker once the page is stored: a count of a large file holds the
    // event loop for frames.
    qint64 stored = 0;
    // A failed count is swallowed so that the task still resets loadingMore and adds the closing
    // list; the console line then shows 0.
    try {
      stored = co_await storage->countCallsOffLoop();
    } catch (const std::exception&) {
    }
    services::console(QStringLiteral("RemoteDataSource: Calls isLoadingMore: %1, offset: 1, TotalCount: %2")
                          .arg(flags->loadingMore ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(stored));
  }
  // Reset after the count, so isLoadingMore covers the counting as well as the request.
  flags->loadingMore = false;
  if (!flags->closed) sink.add({});
}

}  // namespace

// A null argument selects the process's storage, so storage_ is not null afterwards. It is not
// owned.
RemoteDataSourceImpl::RemoteDataSourceImpl(app_storage::AppStorage* storage)
    : storage_(storage ? storage : &app_storage::AppStorage::instance()) {}

// The limit is ignored, as CallService picks the row count; offset is passed on as a page number,
// so 2 means the second page and not row 2.
ListStream<entities::Call> RemoteDataSourceImpl::syncCalls(int /*limit*/, int offset) {
  auto flags = flags_;
  CallService service = service_;
  return ListStream<entities::Call>([flags, service, offset](Sink sink) { return pageWithoutWindow(sink, flags, service, offset); });
}

// Neither limit nor offset is used: windowPage asks for page 1.
ListStream<entities::Call> RemoteDataSourceImpl::syncCallsPagination(core::DateTime from, core::DateTime to, int /*limit*/,
                                                                     int /*offset*/) {
  auto flags = flags_;
  CallService service = service_;
  auto* storage = storage_;
  return ListStream<entities::Call>(
      [flags, service, storage, from, to](Sink sink) { return windowPage(sink, flags, service, storage, from, to); });
}

// An empty list stands for closed, failed or nothing found alike; the offset is again a page
// number.
QCoro::Task<std::vector<entities::Call>> RemoteDataSourceImpl::searchCalls(CallFilterType type, int /*limit*/, int offset) {
  auto flags = flags_;
  if (flags->closed) co_return {};
  flags->loadingMore = true;
  std::vector<entities::Call> out;
  try {
    const CallService service = service_;
    const auto page = co_await service.searchCalls(type, offset);
    out = entitiesOf(page);
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    out.clear();
  }
  flags->loadingMore = false;
  if (flags->closed) co_return {};
  co_return out;
}

// Closing while the request is under way discards a call that was found; loadingMore is not
// touched.
QCoro::Task<std::optional<entities::Call>> RemoteDataSourceImpl::fetchCall(QString callId) {
  auto flags = flags_;
  if (flags->closed) co_return std::nullopt;
  try {
    const CallService service = service_;
    const auto model = co_await service.fetchCall(callId);
    if (flags->closed || !model) co_return std::nullopt;
    co_return model->toEntity();
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    co_return std::nullopt;
  }
}

// An empty string covers a closed source, an unknown contact, a contact without a type and a
// failed query.
QCoro::Task<QString> RemoteDataSourceImpl::fetchContactType(QString contactId) {
  auto flags = flags_;
  if (flags->closed) co_return QString();
  try {
    const std::optional<QString> id = contactId;
    const auto answer = co_await graphql::Query::contactTypeById(id, graphql::fieldmaps::contactType());
    if (flags->closed || !answer) co_return QString();
    co_return answer->type.value_or(QString());
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    co_return QString();
  }
}

}  // namespace call_activity
