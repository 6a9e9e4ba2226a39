#pragma once
// The contacts feature's gateway to the back end's contact list: pages with search
// text and filters, counts, changes since a point in time, pages of the full
// synchronisation, one contact by id. The "stream" operations give their one
// response as a task: their callers read only the first.

#include "services/feature_records.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace services {

class ContactService {
 public:
  // What fetchContactCount gives when nobody is signed in or the result has no total.
  static constexpr qint64 kDefaultCount = 0;

  // Whether the network is up (the connection manager's answer); true when unset.
  static void setConnectionCheck(std::function<bool()> isConnected);

  QCoro::Task<std::vector<ContactModel>> fetchPrivateOrSharedContacts(qint64 limit, qint64 offset, QString text,
                                                                      QStringList types, QStringList createdByUserIds = {},
                                                                      QStringList teamIdList = {});
  QCoro::Task<ContactsResponse> fetchContactWithMoreFilters(QStringList createdByUserIds, QStringList entities,
                                                            bool crmContactsRestricted, qint64 limit, qint64 offset,
                                                            std::optional<QString> text, QStringList teamIdList,
                                                            QStringList types);
  QCoro::Task<ContactsResponse> fetchContactPeriodically(QString createdOnFromUtc, qint64 offset, QString updatedFromUtc);
  QCoro::Task<qint64> fetchContactCount(bool crmContactsRestricted);
  QCoro::Task<std::vector<ContactModel>> fetchContacts(bool crmContactsRestricted, qint64 offset,
                                                       std::optional<QString> text);
  QCoro::Task<ContactsResponse> syncContactsWithFilter(qint64 offset);
  QCoro::Task<std::optional<ContactModel>> getContactByContactId(QString id);

 private:
  QCoro::Task<std::optional<ContactModel>> getContactFromGraphQL(QString id);
};

}  // namespace services
