/*
 * Loads the CRM entity types through the service and publishes them with the current selection;
 * picking an entity emits the stored list again, so a selection costs no second request.
 */
#include "features/contacts/presentation/bloc/crm_contact_entity_bloc.h"

#include "loggers/app_logger.h"

namespace contacts {

CrmContactEntityBloc::CrmContactEntityBloc(std::shared_ptr<CrmContactEntityService> service, QObject* parent)
    : Bloc(crm_entity::InitialState{}, parent),
      service_(service ? std::move(service) : std::make_shared<CrmContactEntityService>()) {
  on<LoadCrmContactEntityEvent>([this](const LoadCrmContactEntityEvent&) -> QCoro::Task<> { return load(); });
  on<SelectEntityEvent>([this](const SelectEntityEvent& e) {
    selected_ = e.entity;
    emit(crm_entity::LoadedCrmEntitiesState{entities_, selected_});
  });
}

QCoro::Task<> CrmContactEntityBloc::load() {
  auto alive = guard();
  emit(crm_entity::LoadingCrmEntitiesState{});
  // The local shared_ptr keeps the service alive across the wait, even if the holder ends first.
  const auto service = service_;
  std::vector<CrmEntity> list;
  try {
    list = co_await alive(service->getCrmEntities());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // The sheet keeps its progress indicator until the user closes it.
    app_logger::Log::e(QStringLiteral("CrmContactEntityBloc: entities not loaded: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  entities_ = list;
  // A reload drops the earlier selection, since the new list need not contain it.
  selected_.reset();
  emit(crm_entity::LoadedCrmEntitiesState{entities_, std::nullopt});
}

}  // namespace contacts
