#pragma once
// The call details page's view of the home screen's summary holder: its transcription
// requests, and the page's answers back to it.

#include "features/call_details/domain/call_details_sources.h"
#include "features/call_details/presentation/bloc/call_summary_bloc.h"

#include <functional>

namespace call_details {

class SummaryTranscriptionRequests final : public TranscriptionRequests {
 public:
  // `current` gives the summary holder standing now (none while signed out).
  explicit SummaryTranscriptionRequests(std::function<CallSummaryBloc*()> current) : current_(std::move(current)) {}

  QMetaObject::Connection onTranscriptionRequested(QObject* context, std::function<void(const QString&)> fn) override {
    CallSummaryBloc* summary = current_ ? current_() : nullptr;
    if (!summary) return {};
    return summary->listen(context, [fn = std::move(fn)](const CallSummaryState& s) {
      if (const auto* r = std::get_if<TranscriptionRequested>(&s)) fn(r->id);
    });
  }
  void updateTranscription(const std::vector<entities::TranscribedParagraph>& paragraphs) override {
    if (CallSummaryBloc* summary = current_ ? current_() : nullptr) summary->add(UpdateTranscriptionEvent{paragraphs});
  }
  void loadTranscription(const QString& callId) override {
    if (CallSummaryBloc* summary = current_ ? current_() : nullptr) summary->add(LoadTranscriptionEvent{callId});
  }

 private:
  std::function<CallSummaryBloc*()> current_;
};

}  // namespace call_details
