/*
 * Reads one message and one party of a conversation from JSON. A message must have a date and a
 * time that parse together, while its other fields have defaults. A party keeps an absent field
 * apart from an empty one, and a field of the wrong kind throws.
 */
#include "controller_features/legacy_models/ql_thread_chat.h"

#include "controller_features/legacy_graphql/base_loader.h"

#include <stdexcept>

namespace legacy_models {

using legacy_graphql::BaseLoader;
using legacy_graphql::LoadError;

namespace {

// A value written as text: null and absent as "null", as string interpolation would.
QString asText(const Json* v) {
  if (!v || v->is_null()) return QStringLiteral("null");
  if (v->is_string()) return core::qstr(*v);
  return QString::fromStdString(v->dump());
}

core::DateTime parseOrThrow(const QString& text) {
  const auto parsed = core::DateTime::tryParse(text);
  if (!parsed) throw std::invalid_argument(("Invalid date format " + text).toStdString());
  return *parsed;
}

std::optional<QString> textOrNull(const Json* map, const char* key) {
  const Json* v = BaseLoader::at(map, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    throw LoadError(("type '" + legacy_graphql::jsonKindName(*v) + "' is not a subtype of type 'String?'").toStdString());
  }
  return core::qstr(*v);
}

}  // namespace

QlThreadChat QlThreadChat::fromJSON(const Json* map) const {
  QlThreadChat c;
  const Json* date = BaseLoader::at(map, "date");
  const Json* time = BaseLoader::at(map, "time");
  // The two parts are joined as a UTC instant: "2024-03-05" and "10:15:00" give
  // "2024-03-05T10:15:00Z". A missing part enters the text as "null", so the error message shows
  // which one was absent.
  c.messageTime = parseOrThrow(asText(date) + u'T' + asText(time) + u'Z');
  c.userId = BaseLoader::stringLoaderNull(map, "userId").value_or(QString());
  c.message = BaseLoader::stringLoaderNull(map, "message").value_or(QString());
  c.messageId = BaseLoader::stringLoaderNull(map, "messageId").value_or(QString());
  c.name = BaseLoader::stringLoaderNull(map, "name").value_or(QString());
  c.paginationId = BaseLoader::stringLoaderNull(map, "paginationId").value_or(QString());
  // The day is parsed from "date" alone, without the time or the Z. Day separators are built from
  // this value, not from messageTime.
  c.messageDate = date && !date->is_null() ? parseOrThrow(asText(date)) : core::DateTime::now();
  // A message that does not state its read state counts as read.
  c.isRead = BaseLoader::boolLoaderNull(map, "isRead").value_or(true);
  return c;
}

QlMemberInfo QlMemberInfo::fromJSON(const Json* map) const {
  QlMemberInfo m;
  m.userId = textOrNull(map, "userId");
  m.contactId = textOrNull(map, "contactId");
  m.name = textOrNull(map, "name");
  m.phoneNumber = textOrNull(map, "phoneNumber");
  return m;
}

}  // namespace legacy_models
