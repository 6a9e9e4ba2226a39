#pragma once
// The message the two sending mutations give back.

#include "core/json.h"

#include <QString>

namespace messages {

struct QlMessage {
  QString id;
  QString text;
  QString createdAt;  // as the service wrote it
  QlMessage fromJSON(const Json* map) const;
  bool operator==(const QlMessage&) const = default;
};

}  // namespace messages
