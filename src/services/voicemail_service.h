#pragma once
// The voicemail inbox's link to the back end: pages of voicemail kept in the local
// voicemail database, read and delete, the playable link, the unread count, and the
// push of new voicemail.

#include "core/time/clock.h"
#include "entities/voicemail.h"
#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace app_storage {
class AppStorage;
}

namespace services {

class VoicemailService {
 public:
  // Writes go to the voicemail and sync-status databases of the given storage (by
  // default the process's).
  VoicemailService();
  explicit VoicemailService(app_storage::AppStorage& storage);

  // Opens the push of the signed-in user's new voicemail (voicemailCreated). Fails
  // with "User ID not found" when the token names no user.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToVoicemails();

  // One page (newest first) before the cursor, stored with update; up to three
  // attempts. A failed read is raised, never given as an empty page.
  QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit);
  QCoro::Task<> markAsRead(QString id);
  QCoro::Task<int> getUnreadCount();
  QCoro::Task<> deleteVoicemail(QString id);
  QCoro::Task<QString> generateVoicemailLink(QString storageId);

  // Three runs at most, 1 s after the first failure and 2 s after the second (time
  // seam); the third failure is raised as it came.
  template <class T>
  static QCoro::Task<T> withRetry(std::function<QCoro::Task<T>()> operation);

 private:
  static QCoro::Task<entities::VoicemailSyncResult> syncAttempt(app_storage::AppStorage* storage,
                                                                std::optional<QString> cursor, int limit);

  app_storage::AppStorage* storage_;
};

template <class T>
QCoro::Task<T> VoicemailService::withRetry(std::function<QCoro::Task<T>()> operation) {
  constexpr int kRuns = 3;
  for (int run = 1;; ++run) {
    bool failed = false;
    try {
      T value = co_await operation();
      co_return value;
    } catch (...) {
      if (run >= kRuns) throw;
      failed = true;
    }
    if (failed) co_await core::time::sleep(std::chrono::seconds(run));
  }
}

}  // namespace services
