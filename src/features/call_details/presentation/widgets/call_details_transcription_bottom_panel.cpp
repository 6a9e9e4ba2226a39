/*
 * Requests one call's transcription from the summary holder, then starts the frame it derives
 * from. Each state becomes a body: a waiting text, a not-available text or one row per paragraph.
 * Copying hands the loaded paragraphs back to the holder.
 */
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"

#include "features/call_details/domain/summary_texts.h"
#include "features/call_details/presentation/widgets/transcription_paragraph_widget.h"
#include "resources/call_details_style.h"

namespace call_details {

CallDetailsTranscriptionBottomPanel::CallDetailsTranscriptionBottomPanel(entities::Call call, CallSummaryBloc* bloc,
                                                                         SummaryPanelPorts ports, QWidget* parent)
    : SummaryPanelFrame(QStringLiteral("TRANSCRIPTION"), bloc, std::move(ports), parent), call_(std::move(call)) {
  setObjectName(QStringLiteral("CallDetailsTranscriptionBottomPanel"));
  if (bloc) {
    // A missed queue call is requested with the whole call, other calls by id alone. Without a
    // holder nothing is requested, but the frame still starts.
    if (call_.isQueueCall() && call_.isMissed()) {
      bloc->add(RequestQueueMissedCallTranscriptionEvent{call_});
    } else {
      bloc->add(RequestTranscriptionEvent{call_.id});
    }
  }
  start();
}

bool CallDetailsTranscriptionBottomPanel::isVoiceMail() const { return !call_.vmTranscriptions.value_or(QString()).isEmpty(); }

QWidget* CallDetailsTranscriptionBottomPanel::bodyFor(const CallSummaryState& s, QWidget* parent) {
  if (std::holds_alternative<CallSummaryLoading>(s)) return topText(kProcessing, parent);
  const auto* loaded = std::get_if<TranscriptionLoaded>(&s);
  if (!loaded) return nullptr;
  // Absent paragraphs mean the text is still being made; a present but empty list means there is
  // none.
  if (!loaded->paragraphs) return topText(kProcessing, parent);
  if (loaded->paragraphs->empty()) return centredText(kNotAvailable, parent);
  QList<QWidget*> rows;
  for (const auto& p : *loaded->paragraphs) rows << new TranscriptionParagraphWidget(p, call_.createdAt, isVoiceMail());
  return list(rows, AppCallDetailsStyle::paragraphGap, parent);
}

bool CallDetailsTranscriptionBottomPanel::copyShown(const CallSummaryState& s) const {
  return std::holds_alternative<TranscriptionLoaded>(s);
}

void CallDetailsTranscriptionBottomPanel::copy(const CallSummaryState& s) {
  const auto* loaded = std::get_if<TranscriptionLoaded>(&s);
  // The copy icon shows for each loaded state, even one without paragraphs, so a tap then ends
  // here.
  if (!loaded || !loaded->paragraphs || !summaryBloc()) return;
  summaryBloc()->copyTranscription(*loaded->paragraphs, transcriptionBase(call_.answeredAt));
}

}  // namespace call_details
