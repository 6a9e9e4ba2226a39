#pragma once
// A contact still queued in a campaign, as the Upcoming list shows it (the
// UpcomingContactsDetails JSON form).

#include "core/json.h"

#include <QString>
#include <optional>

namespace campaigns {

struct UpcomingCall {
  QString contactId;
  QString primaryNumber;
  QString groupId;
  qint64 busyRetries = 0;
  qint64 noAnswerRetries = 0;
  qint64 voicemailRetries = 0;
  std::optional<QString> lastAssignedAgentId;
  std::optional<QString> lastDialled;
  QString outcome;
  std::optional<QString> contactName;

  // Every required key present (the retry counts whole numbers), or
  // entities::JsonTypeError naming the key.
  static UpcomingCall fromJson(const Json& json);
  // Every key; the optional ones only when set.
  Json toJson() const;

  friend bool operator==(const UpcomingCall&, const UpcomingCall&) = default;
};

}  // namespace campaigns
