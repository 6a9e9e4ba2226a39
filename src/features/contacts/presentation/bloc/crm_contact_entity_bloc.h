#pragma once
// The CRM entity picker's state holder: loads the entity types once the sheet opens
// and keeps the one the user selects.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/bloc/bloc.h"
#include "features/contacts/data/crm_contact_entity_service.h"

namespace contacts {

struct LoadCrmContactEntityEvent {
  friend bool operator==(const LoadCrmContactEntityEvent&, const LoadCrmContactEntityEvent&) = default;
};
struct SelectEntityEvent {
  CrmEntity entity;
  friend bool operator==(const SelectEntityEvent&, const SelectEntityEvent&) = default;
};

namespace crm_entity {
struct InitialState {
  friend bool operator==(const InitialState&, const InitialState&) = default;
};
struct LoadingCrmEntitiesState {
  friend bool operator==(const LoadingCrmEntitiesState&, const LoadingCrmEntitiesState&) = default;
};
struct LoadedCrmEntitiesState {
  std::vector<CrmEntity> entities;
  std::optional<CrmEntity> selectedEntity;
  friend bool operator==(const LoadedCrmEntitiesState&, const LoadedCrmEntitiesState&) = default;
};
}  // namespace crm_entity

using CrmContactEntityState =
    std::variant<crm_entity::InitialState, crm_entity::LoadingCrmEntitiesState, crm_entity::LoadedCrmEntitiesState>;

class CrmContactEntityBloc : public core::bloc::Bloc<CrmContactEntityState> {
 public:
  // Without a service, the one over the back end.
  explicit CrmContactEntityBloc(std::shared_ptr<CrmContactEntityService> service = nullptr, QObject* parent = nullptr);
  ~CrmContactEntityBloc() override { close(); }

 private:
  QCoro::Task<> load();

  std::shared_ptr<CrmContactEntityService> service_;
  std::vector<CrmEntity> entities_;
  std::optional<CrmEntity> selected_;
};

}  // namespace contacts
