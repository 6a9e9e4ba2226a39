#pragma once
// Calls placed on the user's desk phone by the back end: the repository the use case
// passes the call to, and the use case the desk-phone state holder asks.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace deskphone {

class DeskPhoneRepository {
 public:
  virtual ~DeskPhoneRepository() = default;
  // The new desk-phone call's id, or none.
  virtual QCoro::Task<std::optional<QString>> createDeskPhoneCall(QString contactId, QString contactName,
                                                                  QString fromNumber, QString toNumber) = 0;
};

class C2cDeskPhoneUseCase {
 public:
  explicit C2cDeskPhoneUseCase(std::shared_ptr<DeskPhoneRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<std::optional<QString>> createDeskPhoneCall(QString contactId, QString contactName, QString fromNumber,
                                                          QString toNumber) {
    return repository_->createDeskPhoneCall(std::move(contactId), std::move(contactName), std::move(fromNumber),
                                            std::move(toNumber));
  }

 private:
  std::shared_ptr<DeskPhoneRepository> repository_;
};

}  // namespace deskphone
