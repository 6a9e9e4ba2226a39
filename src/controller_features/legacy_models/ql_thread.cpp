/*
 * Builds a conversation and its contact mapping from JSON, and makes the title shown for it.
 * Missing fields fall back to empty text, zero unread or no update time, but a contact mapping
 * field of the wrong kind throws. The title depends on the name alone: short names and phone
 * numbers are formatted, other names pass through.
 */
#include "controller_features/legacy_models/ql_thread.h"

#include "controller_features/legacy_graphql/base_loader.h"
#include "loggers/log_output.h"
#include "utils/phone_number_formatter.h"

#include <QDateTime>
#include <QRegularExpression>

namespace legacy_models {

using legacy_graphql::BaseLoader;
using legacy_graphql::LoadError;

namespace {
QString strictText(const Json* map, const char* key) {
  const Json* v = BaseLoader::at(map, key);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) {
    throw LoadError(("type '" + legacy_graphql::jsonKindName(*v) + "' is not a subtype of type 'String?'").toStdString());
  }
  return core::qstr(*v);
}
}  // namespace

ContactMapping ContactMapping::fromJSON(const Json* map) const {
  return ContactMapping{strictText(map, "contactId"), strictText(map, "contactName")};
}

std::optional<core::DateTime> QlThread::parseUpdatedAt(const QString& text) {
  const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Unreadable text costs only the update time: it is logged and the thread still loads.
  if (!dt.isValid()) {
    loggers::printLine(QStringLiteral("FormatException: Trying to read from ") + loggers::escapeControls(text));
    return std::nullopt;
  }
  return core::DateTime::fromQDateTime(dt).toLocal();
}

QlThread QlThread::fromJSON(const Json* map) const {
  QlThread t;
  t.id = BaseLoader::stringLoader(map, "id", QString());
  t.name = BaseLoader::stringLoader(map, "name", QString());
  t.lastMessage = BaseLoader::stringLoader(map, "lastMessage", QString());
  t.unreadCount = BaseLoader::intLoaderNull(map, "unreadCount").value_or(0);
  if (const auto text = BaseLoader::stringLoaderNull(map, "updatedAt")) t.updatedAt = parseUpdatedAt(*text);
  t.contactMapping = BaseLoader::classLoader(map, "contactMapping", ContactMapping{});
  return t;
}

namespace {
// The display form; the number as it is while no user locale is known yet (a list
// painted before the session has one must not fail).
QString displayForm(const QString& number) {
  try {
    return utils::PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    return number;
  }
}
}  // namespace

QString QlThread::nameFormatted() const {
  if (name.size() <= 6) {
    QString n = name;
    // Short names are shown in parentheses, without the first "+1" in them: "+12345" is cut to
    // "2345" before it goes through displayForm. The search is for the pair "+1", so a leading 1
    // without a plus stays.
    const qsizetype at = n.indexOf(QStringLiteral("+1"));
    if (at >= 0) n.remove(at, 2);
    return u'(' + displayForm(n) + u')';
  }
  // Digits and spaces with an optional leading plus count as a phone number; a name with a letter
  // or a dash in it is returned unchanged.
  static const QRegularExpression number(QStringLiteral("^([+])?[0-9 ]+$"));
  if (number.match(name).hasMatch()) return displayForm(name);
  return name;
}

}  // namespace legacy_models
