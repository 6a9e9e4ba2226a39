/*
 * Passes each desk-phone call request straight to the DeskPhoneService it owns and hands back that
 * service's task unchanged, so the new call's id, or none, reaches the caller as the service gives
 * it.
 */
#pragma once
// The desk-phone repository over the back end's DeskPhoneService.

#include "features/deskphone/domain/desk_phone_repository.h"
#include "services/desk_phone_service.h"

namespace deskphone {

class DeskPhoneRepositoryImpl final : public DeskPhoneRepository {
 public:
  QCoro::Task<std::optional<QString>> createDeskPhoneCall(QString contactId, QString contactName, QString fromNumber,
                                                          QString toNumber) override {
    return service_.createDeskPhoneCall(std::move(contactId), std::move(contactName), std::move(fromNumber),
                                        std::move(toNumber));
  }

 private:
  services::DeskPhoneService service_;
};

}  // namespace deskphone
