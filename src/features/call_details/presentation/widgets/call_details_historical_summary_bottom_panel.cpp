/*
 * Shows the historical summaries of a contact or phone number in a panel and copies them as text.
 * The constructor asks the bloc to load them and starts the frame; bodyFor, copyShown and copy
 * then work purely from the state they are given, so the panel holds no summaries itself.
 */
#include "features/call_details/presentation/widgets/call_details_historical_summary_bottom_panel.h"

#include "features/call_details/domain/summary_texts.h"
#include "features/call_details/presentation/widgets/historical_summary_widget.h"
#include "resources/call_details_style.h"

namespace call_details {

CallDetailsHistoricalSummaryBottomPanel::CallDetailsHistoricalSummaryBottomPanel(QString contactId, QString phoneNumber,
                                                                                 bool showCopy, CallSummaryBloc* bloc,
                                                                                 SummaryPanelPorts ports, QWidget* parent)
    : SummaryPanelFrame(QStringLiteral("HISTORICAL SUMMARY"), bloc, std::move(ports), parent), showCopy_(showCopy) {
  setObjectName(QStringLiteral("CallDetailsHistoricalSummaryBottomPanel"));
  if (bloc) bloc->add(LoadHistoricalSummaryEvent{contactId, phoneNumber});
  // Called from this constructor's body, where showCopy_ is set and the overrides below are in
  // effect; virtual calls made from the base constructor would not reach them.
  start();
}

QWidget* CallDetailsHistoricalSummaryBottomPanel::bodyFor(const CallSummaryState& s, QWidget* parent) {
  if (std::holds_alternative<CallSummaryLoading>(s)) return topText(kProcessing, parent);
  const auto* loaded = std::get_if<HistoricalSummaryLoaded>(&s);
  // States other than loading and loaded have no body and give null, whereas a loaded but empty
  // list gets the "not available" text.
  if (!loaded) return nullptr;
  if (loaded->summaries.empty())
    return centredText(kNotAvailable, parent, QStringLiteral("assets/images/ic_historical_summary.svg"));
  QList<QWidget*> rows;
  // The rows are created without a parent and handed to list together with the parent widget.
  for (const auto& summary : loaded->summaries) rows << new HistoricalSummaryWidget(summary);
  return list(rows, AppCallDetailsStyle::summaryRowGap, parent);
}

bool CallDetailsHistoricalSummaryBottomPanel::copyShown(const CallSummaryState& s) const {
  return showCopy_ && std::holds_alternative<HistoricalSummaryLoaded>(s);
}

// Does nothing unless the state holds loaded summaries, so it can be called in any state.
void CallDetailsHistoricalSummaryBottomPanel::copy(const CallSummaryState& s) {
  if (const auto* loaded = std::get_if<HistoricalSummaryLoaded>(&s)) copyHistoricalSummary(loaded->summaries);
}

void CallDetailsHistoricalSummaryBottomPanel::copyHistoricalSummary(const std::vector<entities::HistoricalSummary>& summaries) {
  if (ports_.copyToClipboard) ports_.copyToClipboard(historicalSummaryText(summaries));
  if (ports_.progressToast)
    ports_.progressToast(kCopied, QStringLiteral("Ok"), QStringLiteral("Copied toast message"),
                         QStringLiteral("Toast message ok button"));
}

}  // namespace call_details
