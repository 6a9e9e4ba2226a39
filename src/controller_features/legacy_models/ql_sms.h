#pragma once
// A new SMS as the push delivers it, read from what the pushed record writes.

#include "controller_features/legacy_models/enums.h"
#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>

namespace legacy_models {

struct QlSms {
  QString userId;
  QString message;
  QString messageId;
  QString messageFrom;
  QString conversationId;
  ESmsDirection direction = ESmsDirection::eNone;
  core::DateTime time = core::DateTime::now();
  QString contactId;
  QString contactName;

  // "time" is a date-time, or a bare time of day (the push's AWSTime) placed on
  // "date" (today in UTC when there is none). Fails (std::invalid_argument) without
  // a readable time, or with an unreadable "date".
  QlSms fromJSON(const Json* map) const;
  bool operator==(const QlSms&) const = default;
};

}  // namespace legacy_models
