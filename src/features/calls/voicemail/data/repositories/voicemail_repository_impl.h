#pragma once
// Joins the back end's pages and actions with the local voicemail database.

#include "features/calls/voicemail/data/data_sources/voicemail_local_data_source.h"
#include "features/calls/voicemail/data/data_sources/voicemail_remote_data_source.h"
#include "features/calls/voicemail/domain/repositories/voicemail_repository.h"

#include <memory>

namespace voicemail {

class VoicemailRepositoryImpl : public VoicemailRepository {
 public:
  VoicemailRepositoryImpl(std::shared_ptr<VoicemailRemoteDataSource> remote, std::shared_ptr<VoicemailLocalDataSource> local);

  QCoro::Task<VoicemailList> readVoicemails() override;
  void watchVoicemails(const QObject* context, VoicemailListener listener) override;
  // The page is stored once more through the local side (the service stored it already;
  // storing by id again changes nothing but keeps this layer whole on its own).
  QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit) override;
  // The service updates the stored voicemail itself.
  QCoro::Task<> markAsRead(QString id) override;
  // The back end first; the local copy goes only once the back end agreed.
  QCoro::Task<> deleteVoicemail(QString id) override;

 private:
  std::shared_ptr<VoicemailRemoteDataSource> remote_;
  std::shared_ptr<VoicemailLocalDataSource> local_;
};

}  // namespace voicemail
