/*
 * Translates AppBloc states into show and hide events, whose handlers emit the overlay state, so
 * changes go through this holder's own event queue.
 */
#include "bloc/modal_overlay_bloc.h"

namespace bloc {

ModalOverlayBloc::ModalOverlayBloc(AppBloc* app, QObject* parent) : Bloc(ModalOverlayState{}, parent), app_(app) {
  on<ShowModalOverlayEvent>([this](const ShowModalOverlayEvent& e) { emit(state().copyWith(true, e.modal)); });
  // The modal stays in the state; only its visibility changes.
  on<HideModalOverlayEvent>([this](const HideModalOverlayEvent&) { emit(state().copyWith(false)); });
  if (app_) appBlocSubscription_ = app_->listen(this, [this](const AppState& s) { follow(s); });
}

ModalOverlayBloc::~ModalOverlayBloc() { QObject::disconnect(appBlocSubscription_); }

void ModalOverlayBloc::onClose() { QObject::disconnect(appBlocSubscription_); }

bool ModalOverlayBloc::hides(const AppState& s) {
  return !s.is(AppStateKind::ShowModal) && !s.is(AppStateKind::OnlineMode) && !s.is(AppStateKind::OfflineMode);
}

void ModalOverlayBloc::follow(const AppState& s) {
  if (s.is(AppStateKind::ShowModal)) {
    // Sent even when a modal is already visible, so a new one replaces it.
    add(ShowModalOverlayEvent{s.modal});
  } else if (state().isVisible && hides(s)) {
    add(HideModalOverlayEvent{});
  }
}

}  // namespace bloc
