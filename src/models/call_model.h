#pragma once
// One row of the call-log report as the call-history list carries it, and a page of
// such rows. Made by the data layer's toCallModel from the report row.

#include "core/json.h"
#include "models/list_result.h"
#include "entities/call.h"
#include "entities/queue_call_contact_mapping.h"

#include <QString>
#include <optional>
#include <vector>

namespace call_model {
// Same shape and JSON form as the call-history record's mapping.
using ContactMapping = queue_call::ContactMapping;
}  // namespace call_model

namespace models {

struct CallModel {
  QString id;
  QString callId;
  QString typeName;  // "__typename" in JSON
  QString status;
  std::optional<QString> userId;
  bool recorded = false;
  QString direction;
  std::optional<qint64> duration;
  std::optional<double> recordingDuration;
  std::optional<QString> transcribedText;
  // Plain-form local times; absent when the row's time is missing or unreadable.
  std::optional<QString> createdAt;
  std::optional<QString> answeredAt;
  QString callerPhoneNumber;
  std::optional<QString> callerName;
  QString calleePhoneNumber;
  std::optional<QString> calleeName;
  std::optional<QString> queueName;
  std::optional<QString> interactionId;
  std::optional<QString> deviceType;
  std::optional<QString> phoneType;
  std::optional<call_model::ContactMapping> contactMapping;
  // Never filled by the report; kept for the list's JSON form.
  std::optional<entities::CallUser> user;
  std::optional<entities::CallUser> caller;
  std::optional<entities::CallUser> callee;
  std::optional<QString> categoryId;
  std::optional<QString> category;

  entities::Call toEntity() const;
  // The 26 keys in field order; absent values as null.
  Json toJson() const;
};

using CallListResult = ListResult<CallModel>;

}  // namespace models
