#pragma once
// Starting, pausing and resuming the back end's recording of a call, layer by layer:
// the use case, the repository and the remote data source each forward one request
// kind; none as a result means no answer could be read.

#include "features/dial/domain/call_recording/call_recording_details.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace call_recording {

using RecordingAnswer = std::optional<CallRecordingDetails>;

class CallRecordingRemoteDataSource {
 public:
  virtual ~CallRecordingRemoteDataSource() = default;
  virtual QCoro::Task<RecordingAnswer> startCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
  virtual QCoro::Task<RecordingAnswer> pauseCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
  virtual QCoro::Task<RecordingAnswer> resumeCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
};

class CallRecordingRepository {
 public:
  virtual ~CallRecordingRepository() = default;
  virtual QCoro::Task<RecordingAnswer> startCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
  virtual QCoro::Task<RecordingAnswer> pauseCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
  virtual QCoro::Task<RecordingAnswer> resumeCallRecording(QString callId, QString recordingId, QString sipCallId) = 0;
};

class CallRecordingUseCase {
 public:
  explicit CallRecordingUseCase(std::shared_ptr<CallRecordingRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<RecordingAnswer> startRecording(QString callId, QString sipCallId) {
    return repository_->startCallRecording(std::move(callId), QString(), std::move(sipCallId));
  }
  QCoro::Task<RecordingAnswer> pauseRecording(QString callId, QString sipCallId) {
    return repository_->pauseCallRecording(std::move(callId), QString(), std::move(sipCallId));
  }
  QCoro::Task<RecordingAnswer> resumeRecording(QString callId, QString sipCallId) {
    return repository_->resumeCallRecording(std::move(callId), QString(), std::move(sipCallId));
  }

 private:
  std::shared_ptr<CallRecordingRepository> repository_;
};

}  // namespace call_recording
