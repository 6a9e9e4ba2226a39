/*
 * Builds the mutation input from a participant, sends the change or the stop, and passes the
 * result back up. Calls go from the use case to the repository to the remote source, which alone
 * issues the mutations. No layer catches errors, so a failed request raises in the caller; a
 * request that returns gives a filled optional.
 */
#include "features/dial/data/mwb/mwb_data_layer.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"

namespace mwb {

// Shared by both mutations, so a hang-up carries the mode as well. A participant in WHISPER with
// an empty managerId gives its destCallId and WHISPER, with managerId left unset.
graphql::InputMWBInput mwbInputOf(const sip::MwbParticipant& p) {
  graphql::InputMWBInput::Args args;
  args.destCallId = p.destCallId;
  if (!p.managerId.isEmpty()) args.managerId = p.managerId;
  switch (p.mode) {
    case sip::MonitorWhisperBargeMode::WHISPER: args.mode = graphql::CallMode::WHISPER; break;
    case sip::MonitorWhisperBargeMode::BARGE: args.mode = graphql::CallMode::BARGE; break;
    // Barging is heard by both parties: any mode not named goes out as listening only.
    default: args.mode = graphql::CallMode::MONITOR; break;
  }
  return graphql::InputMWBInput(args);
}

QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBRemoteDataSourceImpl::modifyMWB(sip::MwbParticipant p) {
  const graphql::InputMWBInput input = mwbInputOf(p);
  graphql::GenericStringValueResult r = co_await graphql::Mutation::modifyMWB(input, graphql::fieldmaps::mwbStart());
  co_return r;
}

// Ends the session through stopMWB, with a field selection of its own.
QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBRemoteDataSourceImpl::hangUpMWB(sip::MwbParticipant p) {
  const graphql::InputMWBInput input = mwbInputOf(p);
  graphql::GenericStringValueResult r = co_await graphql::Mutation::stopMWB(input, graphql::fieldmaps::mwbStop());
  co_return r;
}

QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBRepositoryImpl::modifyMWB(sip::MwbParticipant p) {
  // This copy keeps the source alive while the request is suspended, even if the repository is
  // destroyed meanwhile.
  auto remote = remote_;
  auto r = co_await remote->modifyMWB(p);
  co_return r;
}
QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBRepositoryImpl::hangUpMWB(sip::MwbParticipant p) {
  auto remote = remote_;
  auto r = co_await remote->hangUpMWB(p);
  co_return r;
}

// Each call builds a new chain, in which every layer is owned by the one above it.
std::shared_ptr<MWBUseCase> MWBUseCase::makeDefault() {
  return std::make_shared<MWBUseCase>(std::make_shared<MWBRepositoryImpl>(std::make_shared<MWBRemoteDataSourceImpl>()));
}
QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBUseCase::modifyMWB(sip::MwbParticipant p) {
  // Held in the frame for the same reason as the source in the repository: the use case may go
  // away before the answer comes.
  auto repository = repository_;
  auto r = co_await repository->modifyMWB(p);
  co_return r;
}
QCoro::Task<std::optional<graphql::GenericStringValueResult>> MWBUseCase::hangUpMWB(sip::MwbParticipant p) {
  auto repository = repository_;
  auto r = co_await repository->hangUpMWB(p);
  co_return r;
}

}  // namespace mwb
