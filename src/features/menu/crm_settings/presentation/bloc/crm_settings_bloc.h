#pragma once
// The CRM SETTINGS page's state holder: the deep-link and notes-and-categories options
// and where notes are taken, read from the stored user and saved one change at a time.
// A change that the back end refuses or fails returns to the values from before it.

#include "core/bloc/bloc.h"
#include "entities/auth/user_settings.h"
#include "features/menu/crm_settings/data/crm_settings_service.h"

#include <functional>
#include <memory>
#include <variant>

namespace crm_settings {

using LocationForNotesType = graphql::LocationForNotesType;

struct CrmSettingsLoadEvent {};
struct SelectNotesLocationEvent {
  LocationForNotesType location = LocationForNotesType::CRM;
};
struct ToggleNotesAndCategoriesEvent {
  bool toggleStatus = false;
};
struct ToggleCrmDeeplinkEvent {
  bool toggleStatus = false;
};

struct InitialState {
  bool operator==(const InitialState&) const = default;
};
struct CrmSettingsLoadingState {
  bool operator==(const CrmSettingsLoadingState&) const = default;
};
struct CrmSettingsLoadedState {
  bool isDeeplinkEnabled = false;
  bool isNotesAndCategoriesEnabled = false;
  LocationForNotesType notesLocation = LocationForNotesType::CRM;
  bool operator==(const CrmSettingsLoadedState&) const = default;
};
using CrmSettingsState = std::variant<InitialState, CrmSettingsLoadingState, CrmSettingsLoadedState>;

struct CrmSettingsPorts {
  std::function<std::optional<auth::UserSettings>()> userSettings;
  std::function<void(const graphql::User&)> updateUser;
  std::function<void(const QString&)> toast;
  std::shared_ptr<CrmSettingsService> service;
};

class CrmSettingsBloc : public core::bloc::Bloc<CrmSettingsState> {
  Q_OBJECT
 public:
  explicit CrmSettingsBloc(CrmSettingsPorts ports, QObject* parent = nullptr);

  LocationForNotesType notesLocation() const { return notesLocation_; }
  bool isDeeplinkEnabled() const { return isDeeplinkEnabled_; }
  bool isNotesAndCategoriesEnabled() const { return isNotesAndCategoriesEnabled_; }

 private:
  void load();
  // Sends one change; on a refusal or an error the values go back to `before`.
  QCoro::Task<> save(std::optional<bool> notes, std::optional<LocationForNotesType> location, std::optional<bool> deeplink,
                     CrmSettingsLoadedState before);
  CrmSettingsLoadedState values() const { return {isDeeplinkEnabled_, isNotesAndCategoriesEnabled_, notesLocation_}; }

  CrmSettingsPorts ports_;
  LocationForNotesType notesLocation_ = LocationForNotesType::CRM;
  bool isDeeplinkEnabled_ = true;
  bool isNotesAndCategoriesEnabled_ = true;
};

}  // namespace crm_settings
