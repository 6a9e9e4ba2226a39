#pragma once
// The selected own-call filter pill, and the history tab's name that the rows report
// with their analytics ("historyAllTab" or "historyMissedTab").

#include "core/bloc/bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_event.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_state.h"

#include <QString>
#include <functional>

namespace call_activity {

class CallFilterBloc : public core::bloc::Bloc<CallFilterState> {
 public:
  // `screen` reports a screen view; by default through the analytics service.
  explicit CallFilterBloc(std::function<void(const QString&)> screen = {});

  const QString& tabName() const { return tabName_; }

 private:
  QString tabName_ = QStringLiteral("historyAllTab");
  std::function<void(const QString&)> screen_;
};

}  // namespace call_activity
