#pragma once
// Who is on the other end of a call: contact lookups by id, by a live call's number
// and by a phone number, the contact mapped to a back-end call record; the saving
// of that mapping; and the back-end call record of a live SIP call.

#include "entities/contact.h"
#include "graphql/request_options.h"
#include "graphql/schema_types.h"
#include "services/feature_records.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace services {

class ContactLookupService {
 public:
  struct PhoneLookup {
    QString externalContactId;
    graphql::FetchPolicy fetchPolicy = graphql::FetchPolicy::networkOnly;
    bool localContactsOnly = false;
  };

  // Every lookup gives null on any failure (printed or logged).
  QCoro::Task<std::optional<entities::Contact>> fetchContactById(QString id);
  QCoro::Task<std::optional<entities::Contact>> findContactByPhoneNumber(LiveCall call, std::optional<QString> contactId,
                                                                         bool crmContactsRestricted);
  QCoro::Task<std::optional<entities::Contact>> fetchContactByPhoneNumber(QString phoneNumber, PhoneLookup options);
  QCoro::Task<std::optional<entities::Contact>> fetchContactByPhoneNumber(QString phoneNumber) {
    return fetchContactByPhoneNumber(std::move(phoneNumber), PhoneLookup{});
  }
  QCoro::Task<std::optional<QString>> queryContactIdWithCallId(QString callId);
};

class ContactMappingService {
 public:
  static const QString kDocument;

  // True when the back end accepted the mapping (success true); false otherwise,
  // also while nobody is signed in (nothing was sent).
  QCoro::Task<bool> saveContactMappingWithCallId(QString callId, QString contactId);
  // Maps the call's record to its first participant's contact; nothing is sent for
  // a participant that is no contact. Fails with "Failed to save contact mapping: "
  // and the reason when the back end refuses or nobody is signed in.
  QCoro::Task<> saveContactMapping(LiveCall call);
};

class CallIdService {
 public:
  // The back-end call record of a live call (no-cache); null for a "twc" SIP call
  // id, a call with neither id, or any failure.
  QCoro::Task<std::optional<graphql::CallIdFragment>> queryCallData(LiveCall call);
};

}  // namespace services
