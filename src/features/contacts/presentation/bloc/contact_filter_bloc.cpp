/*
 * Loads the entity names for the contact filter: a LoadEntity event publishes the loading state,
 * awaits the use cases, then publishes the loaded state even when the request failed.
 */
#include "features/contacts/presentation/bloc/contact_filter_bloc.h"

#include "loggers/app_logger.h"

namespace contacts {

std::shared_ptr<ContactFilterUseCases> ContactFilterBloc::createDefaultGetUseCase() {
  return std::make_shared<ContactFilterUseCases>(
      std::make_shared<ContactFilterRepositoryImpl>(std::make_shared<ContactFilterRemoteDataSourceImpl>()));
}

ContactFilterBloc::ContactFilterBloc(std::shared_ptr<ContactFilterUseCases> useCases)
    : Bloc(ContactFilterState::initial()), useCases_(useCases ? std::move(useCases) : createDefaultGetUseCase()) {
  on<LoadEntity>([this](LoadEntity e) -> QCoro::Task<> { return onLoadEntity(e); });
}

// The event is taken by value because crmAllowed is read again after the suspension.
QCoro::Task<> ContactFilterBloc::onLoadEntity(LoadEntity e) {
  auto alive = guard();
  emit(ContactFilterState::loading());
  // This copy keeps the use cases alive across the wait, independently of the member.
  const auto useCases = useCases_;
  QStringList entities;
  try {
    entities = co_await alive(useCases->execute(e.crmAllowed));
  } catch (const core::OwnerGone&) {
    // Passed on before the general handler can treat it as a failed load, so the final emit is
    // skipped.
    throw;
  } catch (const std::exception& ex) {
    // The panel would otherwise wait for the entities until it is closed: it offers
    // what the user may pick without the back end's list.
    app_logger::Log::d(QStringLiteral("ContactFilterBloc: entities not loaded: ") + QString::fromUtf8(ex.what()));
    // With CRM allowed, a failure leaves the list empty.
    if (!e.crmAllowed) entities = {QStringLiteral("Local")};
  }
  emit(ContactFilterState::loaded(entities));
}

ContactFilterBloc& ContactFilterBlocProvider::bloc() {
  // Created on the first call and kept, so later calls get the same instance and its state.
  if (!bloc_) bloc_ = factory_ ? factory_() : std::make_unique<ContactFilterBloc>();
  return *bloc_;
}

}  // namespace contacts
