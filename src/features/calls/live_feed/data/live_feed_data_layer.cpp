/*
 * Passes each live-feed request from the use case through the repository to the remote data
 * source, and hands the answer back up the same way. Only the bottom link does real work: it calls
 * the service or the GraphQL mutation and turns the live calls of a page into feed entries. A
 * failed page request comes back as no list at all, so that callers can tell it from a page
 * without calls. The monitor, whisper and barge input is built by a free function without any
 * request, so its rules can be read and tested alone.
 */
#include "features/calls/live_feed/data/live_feed_data_layer.h"

#include "features/calls/live_feed/data/live_feed_makers.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/live_feed_service.h"
#include "services/service_support.h"

namespace live_feed {

// Blank values stay unset instead of being sent as empty text. For a queue call with queue
// caller-id number 204 and left-hand number 555, the request carries 204; for any other call it
// carries 555.
MWBRequest mwbRequestFor(const entities::LiveFeed& f, const QString& mwbType, std::optional<QString> managerId) {
  MWBRequest r;
  QString callerId = f.callerPhoneNumber;
  if (f.isQueueCall() && f.queueCallerIdNumber) callerId = *f.queueCallerIdNumber;
  if (!callerId.isEmpty()) r.callerId = callerId;
  r.callerIdName = f.callerName;
  if (managerId && !managerId->isEmpty()) r.managerId = std::move(managerId);
  r.destCallId = f.callId;
  // Barging is heard by both parties: only an explicit "Barge" may lead to it.
  if (mwbType == u"Barge") {
    r.mode = graphql::CallMode::BARGE;
  } else if (mwbType == u"Whisper") {
    r.mode = graphql::CallMode::WHISPER;
  } else {
    r.mode = graphql::CallMode::MONITOR;
  }
  return r;
}

LiveFeedRemoteDataSourceImpl::LiveFeedRemoteDataSourceImpl(std::shared_ptr<services::LiveFeedService> service)
    : service_(std::move(service)) {}

QCoro::Task<std::optional<std::vector<entities::LiveFeed>>> LiveFeedRemoteDataSourceImpl::fetchLiveFeed(
    qint64 /*limit: the request always carries 100*/, qint64 offset, std::optional<QString> searchText) {
  // The local copy lives in the coroutine's frame and keeps the service alive while the request is
  // pending, even if this data source is destroyed meanwhile. The links above copy their pointer
  // for the same reason.
  auto service = service_;
  std::optional<graphql::LiveCallsResult> result = co_await service->fetchLiveFeed(offset, searchText);
  if (!result) co_return std::nullopt;
  std::vector<entities::LiveFeed> out;
  // An answer without an item list still counts as answered: the result is an empty list, not
  // none.
  if (result->items) {
    out.reserve(result->items->size());
    // Missing items are converted too, so the result has as many entries as the answer has items.
    for (const auto& item : *result->items) out.push_back(liveFeedFromLiveCall(item));
  }
  co_return out;
}

QCoro::Task<std::optional<graphql::User>> LiveFeedRemoteDataSourceImpl::fetchUser(QString userId) {
  auto service = service_;
  std::optional<graphql::User> user = co_await service->fetchUser(userId);
  co_return user;
}

QCoro::Task<std::optional<graphql::GenericStringValueResult>> LiveFeedRemoteDataSourceImpl::initiateMWB(
    entities::LiveFeed liveFeed, QString mwbType) {
  // Read for each request, so a change of user is picked up. Without an id the request goes out
  // with the manager left unset.
  const std::optional<QString> managerId = co_await services::currentUserId();
  const MWBRequest r = mwbRequestFor(liveFeed, mwbType, managerId);
  graphql::InputMWBInput::Args args;
  args.callerId = r.callerId;
  args.callerIdName = r.callerIdName;
  args.managerId = r.managerId;
  args.destCallId = r.destCallId;
  args.mode = r.mode;
  const graphql::InputMWBInput input(args);
  graphql::GenericStringValueResult answer = co_await graphql::Mutation::initiateMWB(input, graphql::fieldmaps::mwbStart());
  // The optional result is filled here whenever the mutation returns; errors thrown by it pass
  // through to the caller.
  co_return answer;
}

QCoro::Task<std::optional<std::vector<entities::LiveFeed>>> LiveFeedRepositoryImpl::fetchLiveFeed(
    qint64 limit, qint64 offset, std::optional<QString> searchText) {
  auto remote = remote_;
  auto page = co_await remote->fetchLiveFeed(limit, offset, searchText);
  co_return page;
}
QCoro::Task<std::optional<graphql::User>> LiveFeedRepositoryImpl::fetchUser(QString userId) {
  auto remote = remote_;
  auto user = co_await remote->fetchUser(userId);
  co_return user;
}
QCoro::Task<std::optional<graphql::GenericStringValueResult>> LiveFeedRepositoryImpl::initiateMWB(entities::LiveFeed liveFeed,
                                                                                                QString mwbType) {
  auto remote = remote_;
  auto answer = co_await remote->initiateMWB(liveFeed, mwbType);
  co_return answer;
}

std::shared_ptr<LiveFeedFetchUseCase> LiveFeedFetchUseCase::makeDefault() {
  // Every call builds a new chain with its own service, so two use cases made here share nothing.
  auto remote = std::make_shared<LiveFeedRemoteDataSourceImpl>(std::make_shared<services::LiveFeedService>());
  return std::make_shared<LiveFeedFetchUseCase>(std::make_shared<LiveFeedRepositoryImpl>(remote));
}

QCoro::Task<std::optional<std::vector<entities::LiveFeed>>> LiveFeedFetchUseCase::fetchLiveFeed(
    qint64 offset, std::optional<QString> searchText) {
  auto repository = repository_;
  auto page = co_await repository->fetchLiveFeed(kPageSize, offset, searchText);
  co_return page;
}
QCoro::Task<std::optional<graphql::User>> LiveFeedFetchUseCase::fetchUser(QString userId) {
  auto repository = repository_;
  auto user = co_await repository->fetchUser(userId);
  co_return user;
}
QCoro::Task<std::optional<graphql::GenericStringValueResult>> LiveFeedFetchUseCase::initiateMWB(entities::LiveFeed liveFeed,
                                                                                               QString mwbType) {
  auto repository = repository_;
  auto answer = co_await repository->initiateMWB(liveFeed, mwbType);
  co_return answer;
}

}  // namespace live_feed
