#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"

namespace mwb {

namespace {
QString firstError(const graphql::GenericStringValueResult& r) {
  if (r.errors && !r.errors->empty() && !r.errors->front().message.isEmpty()) return r.errors->front().message;
  return {};
}
}  // namespace

MWBState MWBState::copyWith(MWBEnum s, std::optional<QString> message, std::optional<sip::MwbParticipant> p) const {
  MWBState out = *this;
  out.status = s;
  if (message) out.errorMessage = *message;
  if (p) {
    out.mwbParticipant = *p;
    out.hasParticipant = true;
  }
  return out;
}

MWBBloc::MWBBloc(MWBPorts ports, QObject* parent) : Bloc(MWBState{}, parent), ports_(std::move(ports)) {
  useCase_ = ports_.useCase ? ports_.useCase() : MWBUseCase::makeDefault();
  on<MWBEvent>([](const MWBEvent&) {});
  on<MWBSwitchModeEvent>([this](const MWBSwitchModeEvent& e) -> QCoro::Task<> { return switchMode(e); });
  on<MWBHangUpEvent>([this](const MWBHangUpEvent& e) { hangUp(e); });
}

void MWBBloc::onError(const char* what) {
  app_logger::Log::e(QStringLiteral("MWBBloc: ") + QString::fromUtf8(what));
}

QCoro::Task<> MWBBloc::switchMode(MWBSwitchModeEvent e) {
  auto alive = guard();
  std::optional<graphql::GenericStringValueResult> result;
  bool failed = false;
  try {
    result = co_await alive(useCase_->modifyMWB(e.mwbParticipant));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    onError(ex.what());
    failed = true;
  }
  if (!failed && result && result->success) {
    emit(state().copyWith(MWBEnum::SUCCESS, std::nullopt, e.mwbParticipant));
  } else {
    // Any failure, with or without the back end's words, is told: the mode stays.
    const QString message = result ? firstError(*result) : QString();
    const QString shown = message.isEmpty() ? kTryAgain : message;
    emit(state().copyWith(MWBEnum::FAILED, shown));
    if (ports_.showHangUpFailure) ports_.showHangUpFailure(shown);
  }
  emit(state().copyWith(MWBEnum::INITIAL));
}

void MWBBloc::hangUp(MWBHangUpEvent e) {
  // The leg leaves at once, whatever the platform then does: a leg whose far end has
  // died gets no BYE from the platform, and the end button must end it all the same.
  if (ports_.hangUpLeg && e.call) ports_.hangUpLeg(e.call);
  // The back end's answer and the limit race; whichever comes first is told, the other dropped.
  const quint64 id = ++nextStop_;
  PendingStop& pending = stops_[id];
  pending.limit = core::time::clock().schedule(kStopLimit, false, this, [this, id] { finishHangUp(id, std::nullopt, true); });
  core::spawn(
      [](MWBBloc* self, core::LifetimeGuard alive, std::shared_ptr<MWBUseCase> useCase, quint64 id,
         sip::MwbParticipant participant) -> QCoro::Task<> {
        std::optional<graphql::GenericStringValueResult> result;
        bool failed = false;
        try {
          result = co_await useCase->hangUpMWB(participant);
        } catch (const std::exception& ex) {
          if (alive) self->onError(ex.what());
          failed = true;
        }
        if (alive) self->finishHangUp(id, result, failed);
      }(this, guard(), useCase_, id, e.mwbParticipant),
      "MWBBloc stopMWB");
}

void MWBBloc::finishHangUp(quint64 id, std::optional<graphql::GenericStringValueResult> result, bool failed) {
  auto it = stops_.find(id);
  if (it == stops_.end() || isClosed()) return;
  it->second.limit.cancel();
  stops_.erase(it);
  if (failed || !result || !result->success) {
    // The back end did not end its session: say so (our leg has already gone).
    const QString message = result ? firstError(*result) : QString();
    const QString shown = message.isEmpty() ? kTryAgain : message;
    emit(state().copyWith(MWBEnum::FAILED, shown));
    if (ports_.showHangUpFailure) ports_.showHangUpFailure(shown);
  }
  emit(state().copyWith(MWBEnum::INITIAL));
}

}  // namespace mwb
