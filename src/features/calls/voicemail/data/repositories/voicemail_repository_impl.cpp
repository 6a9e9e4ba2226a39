/*
 * Reading and watching go straight to the local source, marking as read goes to the remote one,
 * and syncing and deleting use both in turn, remote first. An exception from the remote step
 * leaves the coroutine before the local step runs, so the database is touched here only after the
 * back end has answered.
 */
#include "features/calls/voicemail/data/repositories/voicemail_repository_impl.h"

#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

namespace voicemail {

VoicemailRepositoryImpl::VoicemailRepositoryImpl(std::shared_ptr<VoicemailRemoteDataSource> remote,
                                                 std::shared_ptr<VoicemailLocalDataSource> local)
    : remote_(std::move(remote)), local_(std::move(local)) {}

QCoro::Task<VoicemailList> VoicemailRepositoryImpl::readVoicemails() { return local_->readVoicemails(); }

void VoicemailRepositoryImpl::watchVoicemails(const QObject* context, VoicemailListener listener) {
  local_->watchVoicemails(context, std::move(listener));
}

QCoro::Task<entities::VoicemailSyncResult> VoicemailRepositoryImpl::syncVoicemails(std::optional<QString> cursor,
                                                                                   int limit) {
  // The coroutine's own copies keep both sources alive while it is suspended, even if the
  // repository is destroyed meanwhile.
  auto remote = remote_;
  auto local = local_;
  entities::VoicemailSyncResult page = co_await remote->syncVoicemails(cursor, limit);
  // An empty page has nothing to store, so no write is started.
  if (!page.voicemails.empty()) {
    std::vector<app_storage::RVoicemail> rows;
    rows.reserve(page.voicemails.size());
    for (const entities::Voicemail& v : page.voicemails) rows.push_back(app_storage::RVoicemail::fromEntity(v));
    co_await local->saveVoicemails(std::move(rows));
  }
  co_return page;
}

QCoro::Task<> VoicemailRepositoryImpl::markAsRead(QString id) {
  auto remote = remote_;
  co_await remote->markAsRead(id);
}

QCoro::Task<> VoicemailRepositoryImpl::deleteVoicemail(QString id) {
  auto remote = remote_;
  auto local = local_;
  co_await remote->deleteVoicemail(id);
  local->deleteVoicemail(id);
}

}  // namespace voicemail
