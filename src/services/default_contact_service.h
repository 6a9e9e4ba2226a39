#pragma once
// The default contact of a phone number: the contacts the back end matches to the
// number, and the choice of the one the number's call and SMS activity syncs to. Both
// clean the number for dialling first. Failures are printed and give an empty list or
// false.

#include <QCoro/QCoroTask>
#include <vector>

#include "graphql/request_options.h"
#include "graphql/schema_types.h"

namespace services {

class DefaultContactService {
 public:
  static constexpr qint64 kFirst = 10;

  virtual ~DefaultContactService() = default;
  virtual QCoro::Task<std::vector<graphql::Contact>> getContactsByPhoneNumber(QString phoneNumber,
                                                                             graphql::FetchPolicy policy);
  virtual QCoro::Task<bool> setDefaultContact(QString contactId, QString phoneNumber);
};

}  // namespace services
