#pragma once
// The reply envelope of an SMS mutation: whether it succeeded and its errors. The
// service sends error codes as words, which read as 0.

#include "core/json.h"

#include <QString>
#include <vector>

namespace legacy_graphql {

struct QlResultError {
  qint64 code = 0;
  QString message;
  QlResultError fromJSON(const Json* map) const;
  bool operator==(const QlResultError&) const = default;
};

struct QlResult {
  std::vector<QlResultError> errors;
  bool success = false;
  QlResult fromJSON(const Json* map) const;
  bool operator==(const QlResult&) const = default;
};

}  // namespace legacy_graphql
