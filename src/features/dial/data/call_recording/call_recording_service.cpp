/*
 * Sends the start, pause and resume mutations through one routine, which builds the input from the
 * two call ids, picks the mutation by kind and awaits it. Standard exceptions are caught there, so
 * the caller gets an unsuccessful result in place of an exception.
 */
#include "features/dial/data/call_recording/call_recording_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace call_recording {

// Built once and used for all three mutations, so their answers carry the same fields.
CallRecordingService::CallRecordingService() : selection_(graphql::fieldmaps::callRecording()) {}

QCoro::Task<graphql::MutationCallRecordingDetails> CallRecordingService::startCallRecording(QString callId,
                                                                                          QString sipCallId) {
  return send(Kind::start, std::move(callId), std::move(sipCallId));
}
QCoro::Task<graphql::MutationCallRecordingDetails> CallRecordingService::pauseCallRecording(QString callId,
                                                                                          QString sipCallId) {
  return send(Kind::pause, std::move(callId), std::move(sipCallId));
}
QCoro::Task<graphql::MutationCallRecordingDetails> CallRecordingService::resumeCallRecording(QString callId,
                                                                                           QString sipCallId) {
  return send(Kind::resume, std::move(callId), std::move(sipCallId));
}

QCoro::Task<graphql::MutationCallRecordingDetails> CallRecordingService::send(Kind kind, QString callId,
                                                                             QString sipCallId) {
  try {
    graphql::InputCallRecordingInput::Args args;
    args.callId = callId;
    args.sipCallId = sipCallId;
    const std::optional<graphql::InputCallRecordingInput> input = graphql::InputCallRecordingInput(args);
    // A copy in the coroutine's frame: the running request does not depend on the service's
    // member.
    const Json fields = selection_;
    // Each request is awaited inside the try, so an error raised while it is under way also
    // reaches the catch.
    switch (kind) {
      case Kind::start: co_return co_await graphql::Mutation::startCallRecording(input, fields);
      case Kind::pause: co_return co_await graphql::Mutation::pauseCallRecording(input, fields);
      case Kind::resume: co_return co_await graphql::Mutation::resumeCallRecording(input, fields);
    }
  } catch (const std::exception& e) {
    services::console(services::errorText(e));
  }
  // Reached after the catch, since each of the three kinds returns from the switch. The result has
  // success false and no errors list.
  co_return graphql::MutationCallRecordingDetails::fromJson(
      Json{{"__typename", "CallRecordingDetails"}, {"success", false}});
}

}  // namespace call_recording
