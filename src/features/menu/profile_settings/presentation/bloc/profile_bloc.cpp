/*
 * Holds what the edit sheet has picked and turns one save event into the picture's upload followed
 * by the names. Picks wait in fields and emit nothing; a save emits a busy state, then either a
 * state with an error or, through load(), a fresh one before the sheet is closed. saving_ spans
 * the awaits, so that a second save or a discard cannot interfere.
 */
#include "features/menu/profile_settings/presentation/bloc/profile_bloc.h"

#include "bloc/user_bloc.h"
#include "loggers/app_logger.h"

namespace profile {

ProfileBloc::ProfileBloc(ProfilePorts ports, QObject* parent)
    : core::bloc::Bloc<ProfileState>(ProfileInitialState{}, parent), ports_(std::move(ports)) {
  on<OnLoadProfileEvent>([this](const OnLoadProfileEvent&) { load(); });
  on<OnProfileImageChangedEvent>([this](const OnProfileImageChangedEvent& e) { imagePath_ = e.path; });
  on<OnLocaleChangedEvent>([this](const OnLocaleChangedEvent& e) { locale_ = e.locale; });
  on<OnDiscardProfileChangesEvent>([this](const OnDiscardProfileChangesEvent&) {
    if (saving_) return;
    imagePath_.reset();
    locale_.reset();
  });
  on<OnSaveProfileEvent>([this](OnSaveProfileEvent e) -> QCoro::Task<> { return save(std::move(e)); });
}

void ProfileBloc::load() {
  imagePath_.reset();
  locale_.reset();
  user_ = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  // saved_ wins for the same id or when nothing is stored; a stored user with another id wins over
  // saved_.
  if (saved_ && (!user_ || user_->id == saved_->id)) user_ = saved_;
  if (!user_) return;
  emit(ProfileLoadedState{*user_, false, std::nullopt});
}

QCoro::Task<> ProfileBloc::save(OnSaveProfileEvent e) {
  if (saving_ || !user_) co_return;
  auto alive = guard();
  saving_ = true;
  emit(ProfileLoadedState{*user_, true, std::nullopt});
  auto take = [this](const graphql::User& u) {
    saved_ = bloc::UserBloc::convertSchemaUserToDomain(u);
    user_ = saved_;
    if (ports_.updateUser) ports_.updateUser(u);
  };
  try {
    if (imagePath_) {
      const QString id = user_->id;
      const QString path = *imagePath_;
      const std::optional<graphql::User> withPicture = co_await alive(ports_.service->updateImage(id, path));
      if (withPicture) take(*withPicture);
    }
    // Read only after the upload; the saving_ check in the discard handler keeps it from being
    // cleared meanwhile.
    const std::optional<QString> locale = locale_;
    const std::optional<graphql::User> named = co_await alive(ports_.service->updateNames(e.firstName, e.lastName, locale));
    if (named) take(*named);
  } catch (const core::OwnerGone&) {
    // The bloc is gone, so the handler below, which writes its members, must not run.
    throw;
  } catch (const std::exception& ex) {
    app_logger::Log::e(QStringLiteral("ProfileBloc: saving the profile failed: ") + QString::fromUtf8(ex.what()));
    saving_ = false;
    // The sheet stays open with what the user entered.
    emit(ProfileLoadedState{*user_, false, kSomethingWentWrong});
    co_return;
  }
  saving_ = false;
  load();
  if (ports_.pop) ports_.pop();
}

}  // namespace profile
