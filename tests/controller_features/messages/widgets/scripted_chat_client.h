/*
 * Answers GraphQL calls at once from fields that a test sets beforehand, without any network.
 * Queries and mutations both record their variables in one shared list, cut the operation's name
 * out of the document text and choose the answer by it. A sent message is confirmed but not added
 * to the items, so a later query returns it only if the test puts it there. Refusals are part of
 * the answer's data; the second field of the answer stays empty.
 */
#pragma once
// The conversation screens' tests answer the SMS operations from a script: the items
// of "threadMessages" (filtered by "isRead" and "search" as the service does), a reply
// to "sendChannelMessage" (or none while `failSends`), and success for the marks and
// deletions. Each request's variables are kept.

#include "graphql/client.h"
#include "utils/user_locale_provider.h"

#include <QDateTime>
#include <QString>

namespace messages::testing {

// The date is the day in the zone of the given moment, while the time is in UTC: 00:30 on 6 March
// at UTC+1 gives 2024-03-06 and 23:30:00.
inline Json chatJson(const QString& id, const QString& text, const QDateTime& at, bool mine, bool read = true) {
  const QDateTime utc = at.toUTC();
  return Json{{"userId", mine ? Json("u1") : Json(nullptr)},
              {"name", mine ? "Robin Demo" : "Avery Hughes"},
              {"date", at.date().toString(Qt::ISODate).toStdString()},
              {"time", utc.time().toString(QStringLiteral("HH:mm:ss")).toStdString()},
              {"message", text.toStdString()},
              {"paginationId", id.toStdString()},
              {"messageId", id.toStdString()},
              {"contactMapping", nullptr},
              {"authorType", mine ? "AGENT" : "CONTACT"},
              {"isRead", read}};
}

class ScriptedChatClient : public graphql::Client {
 public:
  Json items = Json::array();  // oldest first
  bool failSends = false;
  int sent = 0;
  // In order of arrival, including sends that are then refused.
  std::vector<Json> requests;

  ScriptedChatClient() : scope_(this), localePin_(locale_) {}

  QCoro::Task<graphql::Answer> query(graphql::ClientOptions o) override {
    requests.push_back(o.variables);
    // "query threadMessages($input: X)" gives "threadMessages": the second word, cut at the
    // bracket. The document must therefore have exactly one space before the name.
    const QString name = o.document.section(u' ', 1, 1).section(u'(', 0, 0);
    Json data = Json::object();
    if (name == u"threadMessages") {
      const Json& in = o.variables["input"];
      Json list = Json::array();
      for (const Json& item : items) {
        // A filter applies only if its key is in the input; without it, read and unread items both
        // pass.
        if (in.contains("isRead") && item["isRead"] != in["isRead"]) continue;
        if (in.contains("search")) {
          const QString text = QString::fromStdString(item["message"].get<std::string>());
          if (!text.contains(QString::fromStdString(in["search"].get<std::string>()), Qt::CaseInsensitive)) continue;
        }
        list.push_back(item);
      }
      data["threadMessages"] = Json{{"items", list}, {"memberInfo", nullptr}};
    }
    co_return graphql::Answer{data, std::nullopt};
  }
  QCoro::Task<graphql::Answer> mutate(graphql::ClientOptions o) override {
    requests.push_back(o.variables);
    const QString name = o.document.section(u' ', 1, 1).section(u'(', 0, 0);
    Json data = Json::object();
    if (name == u"sendChannelMessage" || name == u"createChannelMessage") {
      if (failSends) {
        data[name.toStdString()] = Json{{"success", false}, {"errors", Json::array()}, {"value", nullptr}};
      } else {
        // Counted only for accepted sends, so the ids run sent-1, sent-2 without gaps.
        ++sent;
        const QString id = QStringLiteral("sent-%1").arg(sent);
        data[name.toStdString()] =
            Json{{"success", true},
                 {"errors", Json::array()},
                 {"value", Json{{"id", id.toStdString()},
                                {"text", o.variables["input"]["text"]},
                                {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}}}};
      }
    } else {
      // Other mutations succeed even while failSends is set.
      data[name.toStdString()] = Json{{"success", true}, {"errors", Json::array()}};
    }
    co_return graphql::Answer{data, std::nullopt};
  }
  std::unique_ptr<graphql::ClientSubscription> subscribe(graphql::ClientOptions) override { return nullptr; }

 private:
  graphql::ScopedClientOverride scope_;
  // Declared before the pin that is built from it, so it is constructed first and destroyed last
  // of the two.
  utils::FixedUserLocale locale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider localePin_;
};

}  // namespace messages::testing
