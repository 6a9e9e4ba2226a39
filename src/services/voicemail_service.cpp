/*
 * Keeps the local voicemail store in step with the back end. A sync fetches one page, stores it,
 * records the sync time and returns the page with the cursor for the next one, so the caller loops
 * while hasMore is true. Marking as read and deleting go to the server first and touch the store
 * only after it accepts. Most failures are logged and rethrown; the unread count turns them into
 * 0.
 */
#include "services/voicemail_service.h"

#include "app_storage/app_storage.h"
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"
#include "core/time/date_time.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"
#include "services/subscription_support.h"

#include <algorithm>

namespace services {

namespace {
// For log lines only: an absent cursor prints as null, while an empty one prints as nothing.
QString orNull(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }
}  // namespace

// Both constructors keep a plain pointer to a storage they do not own. It must outlive the service
// and also a sync still running, since syncAttempt uses the pointer without the service.
VoicemailService::VoicemailService() : storage_(&app_storage::AppStorage::instance()) {}
VoicemailService::VoicemailService(app_storage::AppStorage& storage) : storage_(&storage) {}

// The user id is needed before the subscription can be opened, so a missing one fails here and
// nothing is subscribed. This handler covers setup; the prefix is passed along for errors of the
// subscription itself.
QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> VoicemailService::subscribeToVoicemails() {
  try {
    const QString userId = co_await requireUserId(QStringLiteral("User ID not found"));
    co_return detail::listenWithPrefix(graphql::Subscription::voicemailCreated(userId),
                                       QStringLiteral("Error in voicemail subscription: "));
  } catch (const std::exception& e) {
    console(QStringLiteral("Error setting up voicemail subscription: ") + errorText(e));
    throw;
  }
}

QCoro::Task<entities::VoicemailSyncResult> VoicemailService::syncVoicemails(std::optional<QString> cursor, int limit) {
  // A named function object: GCC 12 destroys a temporary made for an awaited call's
  // argument twice.
  // The storage, not the service, is kept: a caller may drop the service while the
  // retries run.
  app_storage::AppStorage* storage = storage_;
  // The lambda is no coroutine: it passes copies of its captures to the static syncAttempt, whose
  // frame then holds them. Each retry therefore starts again with the same cursor and limit.
  std::function<QCoro::Task<entities::VoicemailSyncResult>()> attempt = [storage, cursor, limit]() {
    return syncAttempt(storage, cursor, limit);
  };
  entities::VoicemailSyncResult result = co_await withRetry<entities::VoicemailSyncResult>(std::move(attempt));
  co_return result;
}

// One complete try at a page. Anything that throws on the way skips the status update at the end,
// so a failed page is not recorded as synced.
QCoro::Task<entities::VoicemailSyncResult> VoicemailService::syncAttempt(app_storage::AppStorage* storage,
                                                                         std::optional<QString> cursor, int limit) {
  try {
    // Read before the request, so a missing record fails without any network traffic.
    const std::optional<app_storage::RSyncStatus> status = storage->getSyncStatus();
    if (!status) throw std::runtime_error("The sync-status database holds no record");
    console(QStringLiteral("[ VoicemailService ] Starting sync with limit: %1, cursor: %2").arg(limit).arg(orNull(cursor)));
    // Taken before the fetch: a voicemail created while the page is under way is then later than
    // the recorded sync time, not hidden behind it.
    const core::DateTime syncTime = core::DateTime::now();
    console(QStringLiteral("[ VoicemailService ] Fetching voicemails with cursor: ") + orNull(cursor));
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::VoicemailListResult>>(graphql::FetchPolicy::noCache);
    const graphql::VoicemailListResult page = co_await graphql::Query::voicemails(
        cursor, limit, graphql::fieldmaps::voicemailPage(),
        options);
    const int count = int(page.items.size());
    console(QStringLiteral("[ VoicemailService ] Received %1 voicemails").arg(count));

    entities::VoicemailSyncResult out;
    if (count > 0) {
      // A copy is sorted because page.items must keep the server's order for the cursor below.
      std::vector<graphql::Voicemail> sorted = page.items;
      // Newest first; the stable sort leaves voicemails with equal times in the server's order.
      std::stable_sort(sorted.begin(), sorted.end(), [](const graphql::Voicemail& a, const graphql::Voicemail& b) {
        return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
      });
      std::vector<app_storage::RVoicemail> records;
      records.reserve(sorted.size());
      for (const graphql::Voicemail& v : sorted) records.push_back(app_storage::RVoicemail::fromEntity(v));
      // Made into entities before the records go to the worker that stores them.
      for (const app_storage::RVoicemail& r : records) out.voicemails.push_back(r.toEntity());
      // Awaited before the status is saved, so the sync is marked done only once storing has
      // finished without an exception. The records are moved away and must not be used after this
      // line.
      co_await storage->saveVoicemailsOffLoop(std::move(records));

      // The server's nextId wins. Without it the page size decides: with limit 20, 20 items give
      // the 20th item's id as cursor and hasMore true, while 7 items keep the old cursor and end
      // the paging. A total that is an exact multiple of the limit costs one extra request, which
      // comes back empty and stops the loop.
      const std::optional<QString> nextId = page.page ? page.page->nextId : std::nullopt;
      if (nextId) {
        out.nextCursor = nextId;
        out.hasMore = true;
        console(QStringLiteral("[ VoicemailService ] Next cursor: ") + *nextId);
      } else if (count >= limit) {
        // An oversize page is no last page either.
        out.nextCursor = page.items.back().id;
        out.hasMore = true;
        console(QStringLiteral("[ VoicemailService ] No nextId but got full page (%1 items), assuming more pages. "
                               "Using last item ID as cursor: %2")
                    .arg(limit)
                    .arg(page.items.back().id));
      } else {
        out.nextCursor = cursor;
        out.hasMore = false;
        console(QStringLiteral("[ VoicemailService ] No more pages (got %1 items, requested %2)").arg(count).arg(limit));
      }
    } else {
      // An empty page ends the paging and returns the caller's cursor, so the position is not
      // lost.
      out.nextCursor = cursor;
      out.hasMore = false;
    }
    // Also reached for an empty page: a user without voicemails still counts as synced once.
    app_storage::RSyncStatus::Changes changes;
    changes.isVoicemailSyncedOnce = true;
    changes.voicemailLastSyncTimestamp = syncTime.toLocal().toIso8601String();
    storage->saveSyncStatus(status->copyWith(changes));
    console(QStringLiteral("[ VoicemailService ] Sync completed successfully"));
    co_return out;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error syncing voicemails: ") + errorText(e));
    // Rethrown so that withRetry sees the failure; swallowing it here would pass for a finished
    // attempt.
    throw;
  }
}

// Errors are checked before success so that the server's own message is raised when there is one.
// The local mark comes last: if the server refuses, the store still shows the voicemail as unread.
QCoro::Task<> VoicemailService::markAsRead(QString id) {
  try {
    const graphql::InputUpdateVoicemailInput input({id, true});
    const graphql::MutationVoicemailResult answer = co_await graphql::Mutation::updateVoicemail(input);
    if (answer.errors && !answer.errors->empty()) throw std::runtime_error(answer.errors->front().message.toStdString());
    // A refusal without errors must not be taken for done.
    if (!answer.success) throw std::runtime_error("Failed to mark voicemail as read");
    storage_->markVoicemailRead(id);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error marking voicemail as read: ") + errorText(e));
    throw;
  }
}

// The one method here that hides failures: an exception and a missing count both give 0, so a
// caller cannot take 0 as proof that nothing is unread.
QCoro::Task<int> VoicemailService::getUnreadCount() {
  try {
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::UnreadCountResult>>(graphql::FetchPolicy::noCache);
    const graphql::UnreadCountResult answer = co_await graphql::Query::getUnreadVoicemailCount(
        options);
    co_return int(answer.count.value_or(0));
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getting unread voicemail count: ") + errorText(e));
    co_return 0;
  }
}

// The local copy is removed only after the server reports success, so a refused delete leaves the
// voicemail in the store.
QCoro::Task<> VoicemailService::deleteVoicemail(QString id) {
  try {
    const graphql::GenericResult answer = co_await graphql::Mutation::deleteVoicemail(id, graphql::fieldmaps::voicemailDelete());
    if (!answer.success) throw std::runtime_error("Failed to delete voicemail");
    storage_->deleteVoicemailById(id);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error deleting voicemail: ") + errorText(e));
    throw;
  }
}

// Takes the storage id, not the voicemail id used by the methods above, and asks the server for a
// link at each call; nothing is kept here.
QCoro::Task<QString> VoicemailService::generateVoicemailLink(QString storageId) {
  try {
    const graphql::VoicemailLinkFragment answer = co_await graphql::Mutation::generateVoicemailLink(storageId);
    co_return answer.value.url;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error generating voicemail link: ") + errorText(e));
    throw;
  }
}

}  // namespace services
