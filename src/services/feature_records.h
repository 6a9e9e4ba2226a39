#pragma once
// The features' records that the services hand out, in the small form the services
// need until the features bring their own: each is read from the JSON form the
// back end's record writes, and a required key that is missing or of the wrong
// kind fails the read with entities::JsonTypeError naming the key.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/contact.h"
#include "services/contact_model.h"
#include "models/participant.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace services {


// What the contact services read of a live call of call control.
struct LiveCall {
  bool outbound = false;
  QString remoteIdentity;               // the remote party's number as signalled
  std::optional<QString> sipCallId;
  QString orvixCallId;                  // the platform's call id, empty when unknown
  std::optional<QString> callRecordId;  // the back end's call record id, once known
  std::vector<models::Participant> participants;
};

// What the contact stream operations give: a total and a page.
struct ContactsResponse {
  qint64 total = 0;
  std::vector<ContactModel> contacts;
  Json toJson() const;
};

}  // namespace services
