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


// One number of a teammate.
struct TeammateNumber {
  QString id;
  std::optional<QString> name;
  QString number;
  bool active = true;
  friend bool operator==(const TeammateNumber&, const TeammateNumber&) = default;
};

// The teammate feature's model of a colleague (the Teammate JSON form).
struct TeammateModel {
  QString id;
  QString firstName;
  QString lastName;
  bool active = true;
  QString email;
  QString extension;
  QString role;    // the role's name as the server spells it
  QString status;
  std::optional<QString> imageUrl;
  std::optional<TeammateNumber> defaultPhoneNumber;
  std::vector<TeammateNumber> phoneNumbers;
  QStringList teamIds;
  QStringList supervisedTeamIds;
  std::optional<QString> presence;
  std::optional<core::DateTime> createdAt;
  std::optional<core::DateTime> updatedAt;

  static TeammateModel fromJson(const Json& json);
  friend bool operator==(const TeammateModel&, const TeammateModel&) = default;
};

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
