#pragma once
// What the call details page and its sections ask of CallDetailsBloc.

#include "entities/call.h"
#include "entities/note.h"
#include "features/call_details/domain/call_details_arguments.h"
#include "features/call_details/domain/call_details_repository.h"

#include <memory>

namespace call_details {

// Shared with the page: the state holder may clear loadSummary for the sections.
struct LoadCallDetailsEvent {
  std::shared_ptr<CallDetailsArguments> arguments;
};
struct LoadCallRecordingEvent {
  QString id;
};
struct LoadVMRecordingEvent {
  QString id;
  QString url;
};
struct RequestCallSummaryEvent {
  SummaryRequest request;
  bool loadSummary = false;
};
struct LoadCallNoteEvent {
  QString sessionId;
};
struct LoadNoteFromNotesBottomSheetEvent {
  entities::Note note;
};
struct OnOpenTranscriptionBottomSheet {
  entities::Call call;
};
struct OnOpenHistoricalSummaryBottomSheet {
  entities::Call call;
};
struct OnOpenVoicemailTranscriptionBottomSheet {
  entities::Call call;
};
struct UpdateCallTranscriptionEvent {};
struct UpdateHistoricalSummaryEvent {};
struct UpdateAudioDurationEvent {
  double seconds = 0;
};
struct ResetCallDetailsEvent {};
struct ResetCallSummaryEvent {};

}  // namespace call_details
