#pragma once
// The route view of "/calls/call-details": a new CallDetailsBloc over a new use case,
// repository and data source, and the screen given the same route arguments.

#include "features/call_details/presentation/pages/call_details_screen.h"

#include <QWidget>

namespace call_details {

class CallDetailsRoot : public QWidget {
  Q_OBJECT
 public:
  // useCase none: the back end's (a new data source and repository).
  CallDetailsRoot(bloc::AppBloc* appBloc, std::shared_ptr<CallDetailsArguments> arguments, CallDetailsPorts blocPorts,
                  CallDetailsScreenPorts screenPorts, std::optional<CallDetailsUseCase> useCase = std::nullopt,
                  QWidget* parent = nullptr);
  ~CallDetailsRoot() override;
  CallDetailsBloc& bloc() { return *bloc_; }
  CallDetailsScreen& screen() { return *screen_; }

 private:
  CallDetailsBloc* bloc_ = nullptr;
  CallDetailsScreen* screen_ = nullptr;
};

}  // namespace call_details
