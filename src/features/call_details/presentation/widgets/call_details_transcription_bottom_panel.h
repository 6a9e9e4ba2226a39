#pragma once
// TRANSCRIPTION: one call's (or queue voicemail's) transcription, paragraph by paragraph
// with speaker and clock time, with copy and close. Asks the app-wide summary holder
// once, when it is first shown.

#include "entities/call.h"
#include "features/call_details/presentation/widgets/summary_panel_frame.h"

namespace call_details {

class CallDetailsTranscriptionBottomPanel : public SummaryPanelFrame {
  Q_OBJECT
 public:
  static inline const QString kProcessing = QStringLiteral("Transcription is being processed");
  static inline const QString kNotAvailable = QStringLiteral("Transcription is \r\nnot available");

  CallDetailsTranscriptionBottomPanel(entities::Call call, CallSummaryBloc* bloc, SummaryPanelPorts ports,
                                      QWidget* parent = nullptr);
  bool isVoiceMail() const;

 protected:
  QWidget* bodyFor(const CallSummaryState& s, QWidget* parent) override;
  bool copyShown(const CallSummaryState& s) const override;
  void copy(const CallSummaryState& s) override;

 private:
  entities::Call call_;
};

}  // namespace call_details
