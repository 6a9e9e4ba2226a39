/*
 * Forwards each inbox operation to the app storage, which does the actual reading, following and
 * writing; nothing is cached here.
 */
#include "features/calls/voicemail/data/data_sources/voicemail_local_data_source.h"

#include "app_storage/app_storage.h"

namespace voicemail {

QCoro::Task<VoicemailList> VoicemailLocalDataSourceImpl::readVoicemails() { return storage_.listVoicemailsOffLoop(); }

void VoicemailLocalDataSourceImpl::watchVoicemails(const QObject* context, VoicemailListener listener) {
  storage_.followVoicemails(context, std::move(listener));
}

// Takes the rows by value and moves them on, so the caller's list is not shared with the write.
QCoro::Task<void> VoicemailLocalDataSourceImpl::saveVoicemails(std::vector<app_storage::RVoicemail> rows) {
  return storage_.saveVoicemailsOffLoop(std::move(rows));
}

void VoicemailLocalDataSourceImpl::deleteVoicemail(const QString& id) { storage_.deleteVoicemailById(id); }

}  // namespace voicemail
