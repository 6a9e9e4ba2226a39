#pragma once
// HISTORICAL SUMMARY: the AI summaries of earlier calls with the same contact or
// number, newest first, with copy (not from the in-call AI assist) and close. Asks the
// app-wide summary holder once, when it is first shown.

#include "features/call_details/presentation/widgets/summary_panel_frame.h"

namespace call_details {

class CallDetailsHistoricalSummaryBottomPanel : public SummaryPanelFrame {
  Q_OBJECT
 public:
  static inline const QString kProcessing = QStringLiteral("Historical summary is being processed");
  static inline const QString kNotAvailable = QStringLiteral("Historical summary is \r\nnot available");
  static inline const QString kCopied = QStringLiteral("Historical summary copied to the clipboard");

  CallDetailsHistoricalSummaryBottomPanel(QString contactId, QString phoneNumber, bool showCopy, CallSummaryBloc* bloc,
                                          SummaryPanelPorts ports, QWidget* parent = nullptr);
  // Builds the copied text from the list, puts it on the clipboard and tells so.
  void copyHistoricalSummary(const std::vector<entities::HistoricalSummary>& summaries);

 protected:
  QWidget* bodyFor(const CallSummaryState& s, QWidget* parent) override;
  bool copyShown(const CallSummaryState& s) const override;
  void copy(const CallSummaryState& s) override;

 private:
  bool showCopy_;
};

}  // namespace call_details
