#pragma once
// A call placed for a campaign, as the Live and Past lists show it (the
// ContactCallDetails JSON form).

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <optional>

namespace campaigns {

struct CampaignCall {
  QString callId;
  QString contactId;
  QString contactName;
  QString contactPrimaryNumber;
  QString contactGroupId;
  QString userId;
  std::optional<QString> userName;
  std::optional<QString> userDefaultOutboundCallerId;
  QString dialledAt;  // ISO-8601 text
  QString outcome;    // compared without regard to letter case
  qint64 duration = 0;  // seconds of talk
  std::optional<QString> campaignDDI;
  std::optional<QString> phoneType;
  std::optional<core::DateTime> eventDateTime;  // answered at: the start of a running timer

  // Every required key present ("duration" a whole number, the others text), or
  // entities::JsonTypeError naming the key. "eventDateTime" that is missing or not a
  // date leaves the field unset.
  static CampaignCall fromJson(const Json& json);
  // Every key; the optional ones only when set; "eventDateTime" as
  // "yyyy-MM-dd HH:mm:ss.mmm" with "Z" for a UTC time.
  Json toJson() const;

  friend bool operator==(const CampaignCall&, const CampaignCall&) = default;
};

}  // namespace campaigns
