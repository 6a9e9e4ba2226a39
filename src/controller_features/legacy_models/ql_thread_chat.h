#pragma once
// One message of a conversation, and one party of a conversation.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <optional>

namespace legacy_models {

struct QlThreadChat {
  QString userId;
  QString message;
  QString messageId;
  core::DateTime messageDate = core::DateTime::now();
  core::DateTime messageTime = core::DateTime::now();
  QString name;
  QString paginationId;
  bool isRead = true;

  // Fails (std::invalid_argument) when "date" and "time" do not make an instant.
  QlThreadChat fromJSON(const Json* map) const;
  bool operator==(const QlThreadChat&) const = default;
};

struct QlMemberInfo {
  std::optional<QString> userId;
  std::optional<QString> contactId;
  std::optional<QString> name;
  std::optional<QString> phoneNumber;
  // Fails (LoadError) on a value that is neither text nor null.
  QlMemberInfo fromJSON(const Json* map) const;
  bool operator==(const QlMemberInfo&) const = default;
};

}  // namespace legacy_models
