/*
 * Thin wrappers that give the bloc one object for each kind of request and pass the call to the
 * shared repository. They hold no state of their own and catch nothing, so results and exceptions
 * reach the awaiting caller unchanged.
 */
#pragma once
// The four things the inbox does with its repository.

#include "features/calls/voicemail/domain/repositories/voicemail_repository.h"

#include <memory>

namespace voicemail {

class VoicemailGetUseCase {
 public:
  explicit VoicemailGetUseCase(std::shared_ptr<VoicemailRepository> repository) : repository_(std::move(repository)) {}
  // Returns the repository's task itself, so no extra coroutine frame is made.
  QCoro::Task<VoicemailList> execute() { return repository_->readVoicemails(); }
  // The full stored list once when listened to, then after every change.
  void watch(const QObject* context, VoicemailListener listener) { repository_->watchVoicemails(context, std::move(listener)); }

 private:
  std::shared_ptr<VoicemailRepository> repository_;
};

class VoicemailSyncUseCase {
 public:
  explicit VoicemailSyncUseCase(std::shared_ptr<VoicemailRepository> repository) : repository_(std::move(repository)) {}
  // Cursor none: the newest page.
  QCoro::Task<entities::VoicemailSyncResult> execute(int limit, std::optional<QString> cursor) {
    // The order of the arguments turns round here: execute takes the limit first, the repository
    // the cursor first.
    return repository_->syncVoicemails(std::move(cursor), limit);
  }

 private:
  std::shared_ptr<VoicemailRepository> repository_;
};

class VoicemailMarkReadUseCase {
 public:
  explicit VoicemailMarkReadUseCase(std::shared_ptr<VoicemailRepository> repository) : repository_(std::move(repository)) {}
  // The id is taken by value and moved on, so the caller's string need not outlive the call.
  QCoro::Task<> execute(QString id) { return repository_->markAsRead(std::move(id)); }

 private:
  std::shared_ptr<VoicemailRepository> repository_;
};

class VoicemailDeleteUseCase {
 public:
  explicit VoicemailDeleteUseCase(std::shared_ptr<VoicemailRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> execute(QString id) { return repository_->deleteVoicemail(std::move(id)); }

 private:
  std::shared_ptr<VoicemailRepository> repository_;
};

}  // namespace voicemail
