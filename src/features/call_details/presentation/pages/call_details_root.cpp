/*
 * Wires one details page together: the state holder is built first, then the screen that works on
 * it fills the whole widget.
 */
#include "features/call_details/presentation/pages/call_details_root.h"

#include "features/call_details/data/call_details_remote_datasource.h"
#include "features/call_details/data/call_details_repository_impl.h"

#include <QVBoxLayout>

namespace call_details {

CallDetailsRoot::CallDetailsRoot(bloc::AppBloc* appBloc, std::shared_ptr<CallDetailsArguments> arguments,
                                 CallDetailsPorts blocPorts, CallDetailsScreenPorts screenPorts,
                                 std::optional<CallDetailsUseCase> useCase, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("CallDetailsRoot"));
  // A caller that passes its own use case keeps the default repository and data source from being
  // created.
  if (!useCase)
    useCase.emplace(std::make_shared<CallDetailsRepositoryImpl>(std::make_shared<CallDetailsRemoteDatasourceImpl>()));
  bloc_ = new CallDetailsBloc(appBloc, std::move(*useCase), std::move(blocPorts), this);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  screen_ = new CallDetailsScreen(*bloc_, std::move(arguments), std::move(screenPorts), this);
  box->addWidget(screen_);
}

// The order is set by hand here rather than left to Qt's deletion of children.
CallDetailsRoot::~CallDetailsRoot() {
  // The screen goes first (it listens to the holder); then the holder closes.
  delete screen_;
  screen_ = nullptr;
  // This only closes the holder; the object was given this widget as its parent.
  bloc_->close();
}

}  // namespace call_details
