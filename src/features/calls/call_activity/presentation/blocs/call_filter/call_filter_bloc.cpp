/*
 * Turns pill events into the selected filter state and keeps beside it the tab name that rows
 * report. All and Missed set that name, while Incoming and Outgoing leave it as it was: Missed
 * followed by Incoming still gives "historyMissedTab".
 */
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"

#include "segment_events/analytics_service.h"

namespace call_activity {

CallFilterBloc::CallFilterBloc(std::function<void(const QString&)> screen)
    : Bloc(CallFilterState{}), screen_(std::move(screen)) {
  if (!screen_) screen_ = [](const QString& name) { segment_events::AnalyticsService::getInstance().screen(name); };
  on<CallFilterEvent>([](const CallFilterEvent&) {});
  on<OnAllCallFilterEvent>([this](const OnAllCallFilterEvent&) {
    // The name changes before the state goes out, so a listener that reads tabName() gets the new
    // one.
    tabName_ = QStringLiteral("historyAllTab");
    emit({CallFilterState::Kind::all});
  });
  on<OnIncomingCallFilterEvent>([this](const OnIncomingCallFilterEvent&) { emit({CallFilterState::Kind::incoming}); });
  on<OnOutgoingCallFilterEvent>([this](const OnOutgoingCallFilterEvent&) { emit({CallFilterState::Kind::outgoing}); });
  on<OnMissedCallFilterEvent>([this](const OnMissedCallFilterEvent&) {
    tabName_ = QStringLiteral("historyMissedTab");
    screen_(QStringLiteral("Missed"));
    emit({CallFilterState::Kind::missed});
  });
}

}  // namespace call_activity
