/*
 * Turns the panels' events into AppBloc requests and the answers into states. A request moves the
 * state to loading and notes in waiting_ which kind of answer is due. Answers reach onAppEvent
 * through the AppBloc stream and are added again as this holder's own update events, whose
 * handlers clear waiting_ and emit the loaded state. A failed answer is settled in onAppEvent
 * itself, and only while a noted request is still loading.
 */
#include "features/call_details/presentation/bloc/call_summary_bloc.h"

#include "bloc/app_bloc.h"
#include "features/call_details/domain/summary_texts.h"
#include "services/service_support.h"

namespace call_details {

namespace {

void console(const QString& line) { services::console(QStringLiteral("[ CallSummaryBloc ] ") + line); }

// The order counts: the same records in another order are not equal. Each comparison serialises
// the records, so long lists cost accordingly.
template <typename T>
bool sameJson(const std::vector<T>& a, const std::vector<T>& b) {
  // Must come before the loop, which indexes b with positions of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].toJson() != b[i].toJson()) return false;
  return true;
}

}  // namespace

// No paragraphs at all and an empty list are different answers. Past the first check both sides
// have a list or neither has, so both can be dereferenced.
bool operator==(const TranscriptionLoaded& a, const TranscriptionLoaded& b) {
  if (a.paragraphs.has_value() != b.paragraphs.has_value()) return false;
  return !a.paragraphs || sameJson(*a.paragraphs, *b.paragraphs);
}

bool operator==(const HistoricalSummaryLoaded& a, const HistoricalSummaryLoaded& b) {
  return sameJson(a.summaries, b.summaries);
}

CallSummaryBloc::CallSummaryBloc(bloc::AppBloc* appBloc, CallSummaryPorts ports, QObject* parent)
    : Bloc(CallSummaryInitial{}, parent), app_(appBloc), ports_(std::move(ports)) {
  // Without an AppBloc nothing is connected, and toApp drops the requests.
  if (appBloc)
    appEvents_ = QObject::connect(&appBloc->stream(), &bloc::AppEventStream::event, this,
                                  [this](const bloc::AppEventEnvelope& e) { onAppEvent(e); });
  on<RequestTranscriptionEvent>([this](const RequestTranscriptionEvent& e) {
    // The page answers from what it has; it is not an AppBloc request.
    loading(Waiting::none);
    // SummaryTranscriptionRequests watches for this state and hands the id to an open details
    // page, which replies with UpdateTranscriptionEvent or, having no paragraphs,
    // LoadTranscriptionEvent.
    emit(TranscriptionRequested{e.id});
  });
  on<RequestQueueMissedCallTranscriptionEvent>([this](const RequestQueueMissedCallTranscriptionEvent& e) {
    loading(Waiting::transcription);
    toApp(bloc::AppRequestTranscriptionEvent{e.call});
  });
  on<LoadTranscriptionEvent>([this](const LoadTranscriptionEvent& e) {
    loading(Waiting::transcription);
    // The answering side reads the id alone; without an interaction id the queue
    // voicemail fallback does not apply.
    entities::Call call;
    call.callId = e.id;
    call.id = e.id;
    call.createdAt = core::DateTime::now();
    call.direction = QStringLiteral("INBOUND");
    call.status = QStringLiteral("COMPLETED");
    call.isRecorded = true;
    call.typeName = QString();
    toApp(bloc::AppRequestTranscriptionEvent{call});
  });
  on<LoadHistoricalSummaryEvent>([this](const LoadHistoricalSummaryEvent& e) {
    loading(Waiting::historicalSummary);
    toApp(bloc::AppRequestHistoricalSummaryEvent{e.contactId, e.phoneNumber});
  });
  on<UpdateHistoricalSummaryListEvent>([this](const UpdateHistoricalSummaryListEvent& e) {
    // Cleared with the answer, so an error that comes in afterwards is ignored.
    waiting_ = Waiting::none;
    emit(HistoricalSummaryLoaded{e.summaries});
  });
  on<UpdateTranscriptionEvent>([this](const UpdateTranscriptionEvent& e) {
    waiting_ = Waiting::none;
    emit(TranscriptionLoaded{e.paragraphs});
  });
}

// Closing may have cut the connection already; disconnecting it a second time does no harm.
CallSummaryBloc::~CallSummaryBloc() { QObject::disconnect(appEvents_); }

void CallSummaryBloc::onClose() { QObject::disconnect(appEvents_); }

template <typename E>
void CallSummaryBloc::toApp(E event) {
  // The pointer turns null when the AppBloc is destroyed, and the event is then dropped.
  if (app_) app_->add(std::move(event));
}

void CallSummaryBloc::loading(Waiting what) {
  // Set before the emit, so whatever the loading state sets off finds the awaited kind in place.
  waiting_ = what;
  emit(CallSummaryLoading{});
}

void CallSummaryBloc::onAppEvent(const bloc::AppEventEnvelope& e) {
  if (const auto* t = e.as<bloc::AppResultTranscriptionEvent>()) {
    add(UpdateTranscriptionEvent{t->paragraphs});
  } else if (const auto* h = e.as<bloc::AppResultHistoricalSummaryEvent>()) {
    add(UpdateHistoricalSummaryListEvent{h->summaries});
  } else if (const auto* err = e.as<bloc::AppResultSummaryErrorEvent>()) {
    // A failed answer would leave the panel "being processed" for good: it shows its
    // not-available text instead, and a later answer still replaces it.
    if (!std::holds_alternative<CallSummaryLoading>(state()) || waiting_ == Waiting::none) return;
    console(QStringLiteral("The request failed: ") + err->error);
    // Kept aside because waiting_ is cleared before the branch reads it. A failed transcription
    // thus ends as an empty list, not as an absent one.
    const Waiting what = waiting_;
    waiting_ = Waiting::none;
    if (what == Waiting::transcription) {
      emit(TranscriptionLoaded{std::vector<entities::TranscribedParagraph>{}});
    } else {
      emit(HistoricalSummaryLoaded{});
    }
  }
}

QString CallSummaryBloc::getSentence(const entities::TranscribedParagraph& paragraph) {
  return call_details::getSentence(paragraph);
}

// Each port may be left unset and is checked on its own, since calling an empty std::function
// throws.
void CallSummaryBloc::copyTranscription(const std::vector<entities::TranscribedParagraph>& paragraphs,
                                        const core::DateTime& start) {
  if (paragraphs.empty()) return;
  if (ports_.copyToClipboard) ports_.copyToClipboard(transcriptionText(paragraphs, start));
  if (ports_.progressToast)
    ports_.progressToast(kTranscriptionCopied, QStringLiteral("Ok"), QStringLiteral("Copied toast message"),
                         QStringLiteral("Toast message ok button"));
}

}  // namespace call_details
