/*
 * Turns the JSON of a pushed SMS into a QlSms. Text fields are read leniently and become empty
 * strings when they hold nothing, while a missing or unreadable time, or an unreadable date, fails
 * the whole record. The date is parsed before the time because a bare time of day needs a day to
 * stand on.
 */
#include "controller_features/legacy_models/ql_sms.h"

#include "controller_features/legacy_graphql/base_loader.h"
#include "controller_features/legacy_graphql/enum_parse.h"
#include "loggers/log_output.h"

#include <QRegularExpression>
#include <stdexcept>

namespace legacy_models {

using legacy_graphql::BaseLoader;

namespace {

// Takes the direction either as plain text or as an object with the text under "value"; every
// other kind counts as no direction.
std::optional<QString> directionText(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) return core::qstr(*v);
  if (v->is_object()) return BaseLoader::stringLoaderNull(v, "value");
  return std::nullopt;
}


QString dayText(const core::DateTime& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QChar(u'0'))
      .arg(d.month(), 2, 10, QChar(u'0'))
      .arg(d.day(), 2, 10, QChar(u'0'));
}

// "date" is the calendar day: "yyyy-MM-dd", or, as the pushed record writes it, that
// day's local midnight as a date-time.
core::DateTime readTime(const std::optional<QString>& time, const std::optional<core::DateTime>& date) {
  if (!time) throw std::invalid_argument("QlSms: no time");
  // A full date-time is used as it stands, and the date then plays no part.
  if (const auto whole = core::DateTime::tryParse(*time)) return *whole;
  static const QRegularExpression bare(QStringLiteral("^\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}(:?\\d{2})?)?$"));
  if (bare.match(*time).hasMatch()) {
    // The pattern has already matched, so a '-' can only begin an offset, as in "10:15:00-05:00".
    const bool zoned = time->endsWith(u'Z') || time->contains(u'+') || time->lastIndexOf(u'-') > 0;
    // toLocal gives back the calendar day that a pushed local midnight stands for; read in another
    // zone, the same instant can fall on a neighbouring day.
    const QString day = dayText(date ? date->toLocal() : core::DateTime::nowUtc());
    // A time without a zone is taken as UTC: "09:30:00" on 2024-03-05 becomes
    // "2024-03-05T09:30:00Z".
    const QString text = day + u'T' + *time + (zoned ? QString() : QStringLiteral("Z"));
    if (const auto placed = core::DateTime::tryParse(text)) return *placed;
  }
  throw std::invalid_argument(("QlSms: unreadable time " + *time).toStdString());
}

}  // namespace

QlSms QlSms::fromJSON(const Json* map) const {
  const Json* dir = BaseLoader::at(map, "direction");
  loggers::printLine(dir ? QString::fromStdString(dir->dump()) : QStringLiteral("null"));
  QlSms s;
  s.direction = legacy_graphql::EnumParse::smsDirection(directionText(dir));
  s.userId = BaseLoader::stringLoaderNull(map, "userId").value_or(QString());
  s.message = BaseLoader::stringLoaderNull(map, "message").value_or(QString());
  s.messageId = BaseLoader::stringLoaderNull(map, "messageId").value_or(QString());
  s.conversationId = BaseLoader::stringLoaderNull(map, "conversationId").value_or(QString());
  s.messageFrom = BaseLoader::stringLoaderNull(map, "messageFrom").value_or(QString());
  s.contactId = BaseLoader::stringLoaderNull(map, "contactId").value_or(QString());
  s.contactName = BaseLoader::stringLoaderNull(map, "contactName").value_or(QString());
  std::optional<core::DateTime> date;
  if (const auto text = BaseLoader::stringLoaderNull(map, "date")) {
    date = core::DateTime::tryParse(*text);
    if (!date) throw std::invalid_argument(("QlSms: unreadable date " + *text).toStdString());
  }
  s.time = readTime(BaseLoader::stringLoaderNull(map, "time"), date);
  return s;
}

}  // namespace legacy_models
