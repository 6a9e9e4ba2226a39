/*
 * Keeps three CRM options in members and publishes them as loaded states. Each change handler
 * notes the old values, writes the new one to its member and emits a loading state, then passes
 * only the changed options to save(). save() settles the members by the outcome and emits them
 * again, so each normal return from it ends in a loaded state.
 */
#include "features/menu/crm_settings/presentation/bloc/crm_settings_bloc.h"

#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace crm_settings {

namespace {
const QString kSomethingWentWrong = QStringLiteral("Something went wrong");
}

CrmSettingsBloc::CrmSettingsBloc(CrmSettingsPorts ports, QObject* parent)
    : core::bloc::Bloc<CrmSettingsState>(InitialState{}, parent), ports_(std::move(ports)) {
  // A default service fills the gap, so save() can use the pointer unchecked.
  if (!ports_.service) ports_.service = std::make_shared<CrmSettingsService>();
  on<CrmSettingsLoadEvent>([this](const CrmSettingsLoadEvent&) { load(); });
  on<ToggleCrmDeeplinkEvent>([this](const ToggleCrmDeeplinkEvent& e) -> QCoro::Task<> {
    auto alive = guard();
    // Must be taken before the member is overwritten, or a rollback would restore the new value.
    const CrmSettingsLoadedState before = values();
    isDeeplinkEnabled_ = e.toggleStatus;
    emit(CrmSettingsLoadingState{});
    std::optional<LocationForNotesType> location;
    // Without the deep link the notes move to the softphone in the same request.
    if (!e.toggleStatus) {
      notesLocation_ = LocationForNotesType::SOFTPHONE;
      // Turning the link off with notes in CRM thus sends deeplink false and location SOFTPHONE;
      // turning it on leaves location empty and the notes where they are.
      location = LocationForNotesType::SOFTPHONE;
    }
    // Loaded again before the request goes out, so the new values are in the state while save()
    // runs.
    emit(values());
    co_await alive(save(std::nullopt, location, e.toggleStatus, before));
  });
  on<ToggleNotesAndCategoriesEvent>([this](const ToggleNotesAndCategoriesEvent& e) -> QCoro::Task<> {
    auto alive = guard();
    const CrmSettingsLoadedState before = values();
    isNotesAndCategoriesEnabled_ = e.toggleStatus;
    // Stays the current state until save() emits; the notes location handler below works the same
    // way.
    emit(CrmSettingsLoadingState{});
    co_await alive(save(e.toggleStatus, std::nullopt, std::nullopt, before));
  });
  on<SelectNotesLocationEvent>([this](const SelectNotesLocationEvent& e) -> QCoro::Task<> {
    auto alive = guard();
    const CrmSettingsLoadedState before = values();
    notesLocation_ = e.location;
    emit(CrmSettingsLoadingState{});
    co_await alive(save(std::nullopt, e.location, std::nullopt, before));
  });
}

void CrmSettingsBloc::load() {
  const std::optional<auth::UserSettings> s = ports_.userSettings ? ports_.userSettings() : std::nullopt;
  // Only the exact text SOFTPHONE selects the softphone; other text or no stored settings give
  // CRM.
  notesLocation_ = s && s->crmLocationForNotesInSoftphone == QLatin1String("SOFTPHONE") ? LocationForNotesType::SOFTPHONE
                                                                                       : LocationForNotesType::CRM;
  isDeeplinkEnabled_ = s ? s->crmOpenDeeplinkWhenCallingInSoftphone.value_or(false) : false;
  isNotesAndCategoriesEnabled_ = s ? s->crmNotesAndCategoriesInSoftphone.value_or(false) : false;
  emit(values());
}

QCoro::Task<> CrmSettingsBloc::save(std::optional<bool> notes, std::optional<LocationForNotesType> location,
                                    std::optional<bool> deeplink, CrmSettingsLoadedState before) {
  auto alive = guard();
  std::optional<graphql::User> user;
  try {
    user = co_await alive(ports_.service->updateUserCrmSettings(notes, location, deeplink));
  } catch (const core::OwnerGone&) {
    // Passed on before the general handler, so none of the member writes and emits below run once
    // the owner is gone.
    throw;
  } catch (const std::exception& e) {
    // A failed request leaves the page usable, back at the values the back end holds.
    app_logger::Log::e(QStringLiteral("CrmSettingsBloc: saving the CRM options failed: ") + services::errorText(e));
    isDeeplinkEnabled_ = before.isDeeplinkEnabled;
    isNotesAndCategoriesEnabled_ = before.isNotesAndCategoriesEnabled;
    notesLocation_ = before.notesLocation;
    emit(values());
    if (ports_.toast) ports_.toast(kSomethingWentWrong);
    co_return;
  }
  if (user) {
    // The answer's user is handed on before the state is emitted; the emitted values come from the
    // members, not from that user.
    if (ports_.updateUser) ports_.updateUser(*user);
    emit(values());
    co_return;
  }
  // No user in the answer: the switches keep what the user set; a deep-link change
  // shows the notes location from before it.
  if (deeplink) notesLocation_ = before.notesLocation;
  emit(values());
  if (ports_.toast) ports_.toast(kSomethingWentWrong);
}

}  // namespace crm_settings
