#pragma once
// The remote data source over the recording service, and the repository over it.

#include "features/dial/data/call_recording/call_recording_service.h"
#include "features/dial/domain/call_recording/call_recording_repository.h"

namespace call_recording {

class CallRecordingRemoteDataSourceImpl final : public CallRecordingRemoteDataSource {
 public:
  QCoro::Task<RecordingAnswer> startCallRecording(QString callId, QString recordingId, QString sipCallId) override;
  QCoro::Task<RecordingAnswer> pauseCallRecording(QString callId, QString recordingId, QString sipCallId) override;
  QCoro::Task<RecordingAnswer> resumeCallRecording(QString callId, QString recordingId, QString sipCallId) override;

  // The schema result as the feature's record; none when it cannot be read.
  static RecordingAnswer convert(const graphql::MutationCallRecordingDetails& result);

 private:
  CallRecordingService service_;
};

class CallRecordingRepositoryImpl final : public CallRecordingRepository {
 public:
  explicit CallRecordingRepositoryImpl(std::shared_ptr<CallRecordingRemoteDataSource> remote = nullptr);
  QCoro::Task<RecordingAnswer> startCallRecording(QString callId, QString recordingId, QString sipCallId) override;
  QCoro::Task<RecordingAnswer> pauseCallRecording(QString callId, QString recordingId, QString sipCallId) override;
  QCoro::Task<RecordingAnswer> resumeCallRecording(QString callId, QString recordingId, QString sipCallId) override;

 private:
  std::shared_ptr<CallRecordingRemoteDataSource> remote_;
};

// The whole chain the state holder uses unless it is given one.
std::shared_ptr<CallRecordingUseCase> makeCallRecordingUseCase();

}  // namespace call_recording
