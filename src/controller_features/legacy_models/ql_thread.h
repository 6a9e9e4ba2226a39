#pragma once
// One SMS conversation ("thread", named by its channel id) as the threads list and the
// conversation read it, and the CRM contact it is mapped to.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <optional>

namespace legacy_models {

struct ContactMapping {
  QString contactId;
  QString contactName;
  // Fails (LoadError) on a value that is neither text nor null.
  ContactMapping fromJSON(const Json* map) const;
  bool operator==(const ContactMapping&) const = default;
};

struct QlThread {
  QString id;
  QString name;
  qint64 unreadCount = 0;
  std::optional<core::DateTime> updatedAt;
  QString lastMessage;
  ContactMapping contactMapping;
  QString messageId;     // only when a link opens the conversation at a message
  QString paginationId;  // goes with messageId

  QlThread fromJSON(const Json* map) const;
  // The title lists and headers show.
  QString nameFormatted() const;
  bool operator==(const QlThread&) const = default;

  // "yyyy-MM-dd HH:mm:ss" in local time; none for anything else.
  static std::optional<core::DateTime> parseUpdatedAt(const QString& text);
};

}  // namespace legacy_models
