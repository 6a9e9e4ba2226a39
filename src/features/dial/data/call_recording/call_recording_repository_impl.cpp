/*
 * Carries start, pause and resume requests for a call's recording down to the service and brings
 * the answer back as the feature's own record. The repository hands each request to the remote
 * source, which awaits the service and then converts the result by way of JSON. The recording id
 * in the signatures is not used: the repository passes an empty text and the source ignores it.
 */
#include "features/dial/data/call_recording/call_recording_repository_impl.h"

#include "services/service_support.h"

namespace call_recording {

// Both the writing to JSON and the strict reading back are inside the try, so a missing or
// mistyped member ends as none and a console line, not as an exception in the awaiting caller.
RecordingAnswer CallRecordingRemoteDataSourceImpl::convert(const graphql::MutationCallRecordingDetails& result) {
  try {
    return CallRecordingDetails::fromJson(result.toJson());
  } catch (const std::exception& e) {
    services::console(QStringLiteral("CallRecording: unreadable answer: ") + services::errorText(e));
    return std::nullopt;
  }
}

QCoro::Task<RecordingAnswer> CallRecordingRemoteDataSourceImpl::startCallRecording(QString callId, QString,
                                                                                  QString sipCallId) {
  const graphql::MutationCallRecordingDetails r = co_await service_.startCallRecording(callId, sipCallId);
  co_return convert(r);
}
QCoro::Task<RecordingAnswer> CallRecordingRemoteDataSourceImpl::pauseCallRecording(QString callId, QString,
                                                                                  QString sipCallId) {
  const graphql::MutationCallRecordingDetails r = co_await service_.pauseCallRecording(callId, sipCallId);
  co_return convert(r);
}
QCoro::Task<RecordingAnswer> CallRecordingRemoteDataSourceImpl::resumeCallRecording(QString callId, QString,
                                                                                   QString sipCallId) {
  const graphql::MutationCallRecordingDetails r = co_await service_.resumeCallRecording(callId, sipCallId);
  co_return convert(r);
}

// A null source is replaced by the real one, so remote_ is set whichever way the repository is
// made.
CallRecordingRepositoryImpl::CallRecordingRepositoryImpl(std::shared_ptr<CallRecordingRemoteDataSource> remote)
    : remote_(remote ? std::move(remote) : std::make_shared<CallRecordingRemoteDataSourceImpl>()) {}

// Not a coroutine: it returns the source's own task, so nothing here runs after the request has
// been handed over.
QCoro::Task<RecordingAnswer> CallRecordingRepositoryImpl::startCallRecording(QString callId, QString,
                                                                            QString sipCallId) {
  return remote_->startCallRecording(std::move(callId), QString(), std::move(sipCallId));
}
QCoro::Task<RecordingAnswer> CallRecordingRepositoryImpl::pauseCallRecording(QString callId, QString,
                                                                            QString sipCallId) {
  return remote_->pauseCallRecording(std::move(callId), QString(), std::move(sipCallId));
}
QCoro::Task<RecordingAnswer> CallRecordingRepositoryImpl::resumeCallRecording(QString callId, QString,
                                                                             QString sipCallId) {
  return remote_->resumeCallRecording(std::move(callId), QString(), std::move(sipCallId));
}

// The repository is made without a source and so takes the default one, which talks to the
// service.
std::shared_ptr<CallRecordingUseCase> makeCallRecordingUseCase() {
  return std::make_shared<CallRecordingUseCase>(std::make_shared<CallRecordingRepositoryImpl>());
}

}  // namespace call_recording
