#pragma once
// The monitor/whisper/barge session of a supervisor's leg on the back end: changing
// its mode (modifyMWB) and ending it (stopMWB). The use case over the repository over
// the remote data source; none keeps state beyond its link.

#include "graphql/schema_types.h"
#include "sip/call.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace mwb {

// The mutation input of a participant: destCallId, managerId (left out when empty)
// and the mode; no caller fields.
graphql::InputMWBInput mwbInputOf(const sip::MwbParticipant& participant);

class MWBRemoteDataSource {
 public:
  virtual ~MWBRemoteDataSource() = default;
  // Request errors are raised.
  virtual QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant participant) = 0;
  virtual QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant participant) = 0;
};

class MWBRemoteDataSourceImpl final : public MWBRemoteDataSource {
 public:
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant participant) override;
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant participant) override;
};

class MWBRepository : public MWBRemoteDataSource {};

class MWBRepositoryImpl final : public MWBRepository {
 public:
  explicit MWBRepositoryImpl(std::shared_ptr<MWBRemoteDataSource> remote) : remote_(std::move(remote)) {}
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant participant) override;
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant participant) override;

 private:
  std::shared_ptr<MWBRemoteDataSource> remote_;
};

class MWBUseCase {
 public:
  explicit MWBUseCase(std::shared_ptr<MWBRepository> repository) : repository_(std::move(repository)) {}
  static std::shared_ptr<MWBUseCase> makeDefault();
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant participant);
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant participant);

 private:
  std::shared_ptr<MWBRepository> repository_;
};

}  // namespace mwb
