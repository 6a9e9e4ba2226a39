#pragma once
// Which modal the home screen shows above everything: it follows AppBloc, showing
// the modal of AppShowModalState and hiding it on the next other state. Connectivity
// states leave a shown modal where it is (a banner must not take a dialog away).

#include "bloc/app_bloc.h"
#include "core/bloc/bloc.h"

#include <QPointer>
#include <optional>

namespace bloc {

struct ModalOverlayState {
  ViewRef modal;
  bool isVisible = false;
  // An absent modal keeps the old one.
  ModalOverlayState copyWith(bool visible, std::optional<ViewRef> newModal = std::nullopt) const {
    return ModalOverlayState{newModal ? *newModal : modal, visible};
  }
  friend bool operator==(const ModalOverlayState&, const ModalOverlayState&) = default;
};

struct ShowModalOverlayEvent {
  ViewRef modal;
};
struct HideModalOverlayEvent {};

class ModalOverlayBloc : public core::bloc::Bloc<ModalOverlayState> {
 public:
  explicit ModalOverlayBloc(AppBloc* app, QObject* parent = nullptr);
  ~ModalOverlayBloc() override;

  // Whether an AppBloc state hides a shown modal.
  static bool hides(const AppState& s);

 protected:
  void onClose() override;

 private:
  void follow(const AppState& s);
  QPointer<AppBloc> app_;
  QMetaObject::Connection appBlocSubscription_;
};

}  // namespace bloc
