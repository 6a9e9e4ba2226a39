#include "controller_features/legacy_models/ql_sms.h"

#include "controller_features/legacy_graphql/base_loader.h"
#include "controller_features/legacy_graphql/enum_parse.h"
#include "loggers/log_output.h"

#include <QRegularExpression>
#include <stdexcept>

namespace legacy_models {

using legacy_graphql::BaseLoader;

namespace {

std::optional<QString> directionText(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) return core::qstr(*v);
  if (v->is_object()) return BaseLoader::stringLoaderNull(v, "value");
  return std::nullopt;
}

QString todayUtc() {
  const core::DateTime now = core::DateTime::nowUtc();
  return QStringLiteral("%1-%2-%3")
      .arg(now.year(), 4, 10, QChar(u'0'))
      .arg(now.month(), 2, 10, QChar(u'0'))
      .arg(now.day(), 2, 10, QChar(u'0'));
}

core::DateTime readTime(const std::optional<QString>& time, const std::optional<QString>& date) {
  if (!time) throw std::invalid_argument("QlSms: no time");
  if (const auto whole = core::DateTime::tryParse(*time)) return *whole;
  static const QRegularExpression bare(QStringLiteral("^\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}(:?\\d{2})?)?$"));
  if (bare.match(*time).hasMatch()) {
    const bool zoned = time->endsWith(u'Z') || time->contains(u'+') || time->lastIndexOf(u'-') > 0;
    const QString text = date.value_or(todayUtc()) + u'T' + *time + (zoned ? QString() : QStringLiteral("Z"));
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
  const auto date = BaseLoader::stringLoaderNull(map, "date");
  if (date && !core::DateTime::tryParse(*date)) throw std::invalid_argument(("QlSms: unreadable date " + *date).toStdString());
  s.time = readTime(BaseLoader::stringLoaderNull(map, "time"), date);
  return s;
}

}  // namespace legacy_models
