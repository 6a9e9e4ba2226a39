#pragma once
// The home screen's one holder for its transcription and historical-summary panels.
// It fetches nothing: the panels' requests go out as AppBloc events, which AppBloc
// (historical summaries) and an open call details page (both kinds) answer; the
// answers come back through AppBloc's re-broadcast and become this holder's states.
// While no call details page is open, a transcription request stays unanswered.

#include "core/bloc/bloc.h"
#include "core/time/date_time.h"
#include "features/call_details/presentation/bloc/call_summary_event.h"
#include "features/call_details/presentation/bloc/call_summary_state.h"

#include <QMetaObject>
#include <QPointer>
#include <functional>

namespace bloc {
class AppBloc;
struct AppEventEnvelope;
}  // namespace bloc

namespace call_details {

struct CallSummaryPorts {
  std::function<void(const QString& text)> copyToClipboard;
  // The progress-bar toast: message, button, its label and the button's label.
  std::function<void(const QString& message, const QString& button, const QString& label, const QString& buttonLabel)>
      progressToast;
};

class CallSummaryBloc : public core::bloc::Bloc<CallSummaryState> {
 public:
  CallSummaryBloc(bloc::AppBloc* appBloc, CallSummaryPorts ports, QObject* parent = nullptr);
  ~CallSummaryBloc() override;

  // Puts the transcription's text on the clipboard and tells so; nothing for no paragraphs.
  void copyTranscription(const std::vector<entities::TranscribedParagraph>& paragraphs, const core::DateTime& start);
  static QString getSentence(const entities::TranscribedParagraph& paragraph);

  static inline const QString kTranscriptionCopied = QStringLiteral("Transcription copied to the clipboard");

 protected:
  void onClose() override;

 private:
  enum class Waiting { none, transcription, historicalSummary };
  void onAppEvent(const bloc::AppEventEnvelope& e);
  void loading(Waiting what);
  template <typename E>
  void toApp(E event);

  QPointer<bloc::AppBloc> app_;
  CallSummaryPorts ports_;
  QMetaObject::Connection appEvents_;
  // What the current CallSummaryLoading waits for, so a failed answer ends the right panel.
  Waiting waiting_ = Waiting::none;
};

}  // namespace call_details
