#pragma once
// The three recording mutations with one field selection. A request that fails is
// written to the console and answered as an unsuccessful result.

#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>

namespace call_recording {

class CallRecordingService {
 public:
  CallRecordingService();
  QCoro::Task<graphql::MutationCallRecordingDetails> startCallRecording(QString callId, QString sipCallId);
  QCoro::Task<graphql::MutationCallRecordingDetails> pauseCallRecording(QString callId, QString sipCallId);
  QCoro::Task<graphql::MutationCallRecordingDetails> resumeCallRecording(QString callId, QString sipCallId);

  const Json& selection() const { return selection_; }

 private:
  enum class Kind { start, pause, resume };
  QCoro::Task<graphql::MutationCallRecordingDetails> send(Kind kind, QString callId, QString sipCallId);
  Json selection_;
};

}  // namespace call_recording
