/*
 * Turns the pages of the queue-call service into entity lists, delivered through a ListStream or
 * as the result of a task. A request goes out only if the gate of sign-in, connection and closed
 * flag lets it, and the closed flag is read again after the await, so an answer that arrives after
 * closing is dropped. Failed requests are written to the console and end as an empty list or no
 * call. The flags are shared with the running tasks, which may outlast the source.
 */
#include "features/calls/call_activity/data/data_sources/remote/queue_call_remote_datasource.h"

#include "services/service_support.h"

namespace call_activity {

namespace {

using Flags = QueueRemoteDataSourceImpl::Flags;
using Sink = ListStream<entities::QueueCall>::Sink;

// A function-local static is built on first use and is one for the whole process, so all sources
// ask the same check.
std::function<bool()>& connectionCheck() {
  static std::function<bool()> check;
  return check;
}

bool connected() {
  const auto& check = connectionCheck();
  return !check || check();
}

// Asked before sending only: after the await the tasks look at closed alone, so a sign-out in
// between does not by itself discard the answer.
bool mayRequest(const Flags& flags) { return services::signedIn() && connected() && !flags.closed; }

std::vector<entities::QueueCall> entitiesOf(const std::optional<models::QueueCallListResult>& page) {
  std::vector<entities::QueueCall> out;
  if (page)
    for (const auto& m : page->items) out.push_back(m.toEntity());
  return out;
}

// Adds one list, empty on refusal or failure, and none if the source is closed during the request.
// The parameters are taken by value so that they live in the coroutine frame.
QCoro::Task<> pageWithoutWindow(Sink sink, std::shared_ptr<Flags> flags, QueueCallService service, int offset) {
  if (!mayRequest(*flags)) {
    sink.add({});
    co_return;
  }
  std::vector<entities::QueueCall> list;
  try {
    const auto page = co_await service.syncQueueCalls(offset);
    list = entitiesOf(page);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error in syncQueueCalls iteration: ") + services::errorText(e));
    list.clear();
  }
  if (!flags->closed) sink.add(list);
}

// An answered request gives the page and then an empty list, a failed one two empty lists. When
// the gate refuses, an open source still gives two empty lists and a closed one a single list.
QCoro::Task<> windowPage(Sink sink, std::shared_ptr<Flags> flags, QueueCallService service, core::DateTime from,
                         core::DateTime to) {
  if (!mayRequest(*flags)) {
    sink.add({});
    flags->loadingMore = false;
    if (!flags->closed) sink.add({});
    co_return;
  }
  flags->loadingMore = true;
  try {
    const auto page = co_await service.syncQueueCalls(1, from, to);
    if (!flags->closed) sink.add(entitiesOf(page));
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    if (!flags->closed) sink.add({});
  }
  flags->loadingMore = false;
  if (!flags->closed) sink.add({});
}

}  // namespace

void QueueRemoteDataSourceImpl::setConnectionCheck(std::function<bool()> check) { connectionCheck() = std::move(check); }

// The limit is not used. The lambda captures copies instead of this, so the stream does not depend
// on the source staying alive.
ListStream<entities::QueueCall> QueueRemoteDataSourceImpl::syncQueueCalls(int /*limit*/, int offset) {
  auto flags = flags_;
  QueueCallService service = service_;
  return ListStream<entities::QueueCall>([flags, service, offset](Sink sink) { return pageWithoutWindow(sink, flags, service, offset); });
}

// Both limit and offset are ignored, since windowPage asks for page 1.
ListStream<entities::QueueCall> QueueRemoteDataSourceImpl::syncQueueCallsPagination(core::DateTime from, core::DateTime to,
                                                                                    int /*limit*/, int /*offset*/) {
  auto flags = flags_;
  QueueCallService service = service_;
  return ListStream<entities::QueueCall>([flags, service, from, to](Sink sink) { return windowPage(sink, flags, service, from, to); });
}

QCoro::Task<std::vector<entities::QueueCall>> QueueRemoteDataSourceImpl::searchQueueCalls(QueueCallFilterType type,
                                                                                          int /*limit*/, int offset,
                                                                                          QString text) {
  auto flags = flags_;
  if (!mayRequest(*flags)) co_return {};
  flags->loadingMore = true;
  std::vector<entities::QueueCall> out;
  try {
    // Copied into the frame because the source, and service_ with it, may be gone when the await
    // resumes.
    const QueueCallService service = service_;
    const auto page = co_await service.searchQueueCalls(type, offset, text);
    out = entitiesOf(page);
    services::console(QStringLiteral("RemoteDataSource: QueueCalls query: %1, count: %2, isLoadingMore: %3")
                          .arg(text)
                          .arg(out.size())
                          .arg(flags->loadingMore ? QStringLiteral("true") : QStringLiteral("false")));
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
    out.clear();
  }
  flags->loadingMore = false;
  if (flags->closed) co_return {};
  co_return out;
}

// No call can mean refused, closed meanwhile, not found or failed; loadingMore is left alone here.
QCoro::Task<std::optional<entities::QueueCall>> QueueRemoteDataSourceImpl::fetchQueueCall(QString interactionId) {
  auto flags = flags_;
  if (!mayRequest(*flags)) co_return std::nullopt;
  try {
    const QueueCallService service = service_;
    const auto model = co_await service.fetchQueueCall(interactionId);
    if (flags->closed || !model) co_return std::nullopt;
    co_return model->toEntity();
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error fetching queue call: ") + services::errorText(e));
    co_return std::nullopt;
  }
}

}  // namespace call_activity
