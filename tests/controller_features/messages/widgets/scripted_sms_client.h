#pragma once
// The SMS screens' tests answer the SMS operations from a script: a page of threads
// for "listThreads", a result for "channelSearch", and, while `hold` is set, no
// answer at all until it is released (the loading state). Each request is kept.

#include "controller_features/controller_registry.h"
#include "controller_features/legacy_models/ql_thread.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "core/time/virtual_clock.h"
#include "graphql/client.h"
#include "utils/user_locale_provider.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QString>
#include <QTimer>

namespace messages::testing {

inline Json threadJson(const QString& id, const QString& name, int unread, const QString& updatedAt,
                       const QString& lastMessage, const QString& contactName = {}) {
  Json t{{"id", id.toStdString()},         {"name", name.toStdString()},
         {"unreadCount", unread},          {"updatedAt", updatedAt.toStdString()},
         {"lastMessage", lastMessage.toStdString()}};
  t["contactMapping"] = contactName.isEmpty() ? Json(nullptr)
                                              : Json{{"contactId", "k-" + id.toStdString()},
                                                     {"contactName", contactName.toStdString()}};
  return t;
}

class ScriptedSmsClient : public graphql::Client {
 public:
  Json threads = Json::array();   // every thread the service has, in its order
  Json searchHits = Json::array();
  bool hold = false;
  QStringList asked;              // "listThreads:<offset>", "channelSearch:<text>"

  ScriptedSmsClient() : scope_(this), localePin_(locale_) {}

  void release() { hold = false; }

  QCoro::Task<graphql::Answer> query(graphql::ClientOptions o) override {
    const QString name = o.document.section(u' ', 1, 1).section(u'(', 0, 0);
    if (name == u"listThreads") asked << QStringLiteral("listThreads:%1").arg(o.variables["offset"].get<qint64>());
    if (name == u"channelSearch")
      asked << QStringLiteral("channelSearch:") + QString::fromStdString(o.variables["input"]["searchText"].get<std::string>());
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    Json data = Json::object();
    if (name == u"listThreads") {
      const qint64 offset = o.variables["offset"].get<qint64>();
      const qint64 limit = o.variables["limit"].get<qint64>();
      Json page = Json::array();
      for (qint64 i = offset; i < offset + limit && i < static_cast<qint64>(threads.size()); ++i) page.push_back(threads[i]);
      data["listThreads"] = page;
    } else if (name == u"channelSearch") {
      data["channelSearch"] = Json{{"channelSearch", searchHits}};
    }
    co_return graphql::Answer{data, std::nullopt};
  }
  QCoro::Task<graphql::Answer> mutate(graphql::ClientOptions) override { co_return graphql::Answer{Json::object(), std::nullopt}; }
  std::unique_ptr<graphql::ClientSubscription> subscribe(graphql::ClientOptions) override { return nullptr; }

 private:
  graphql::ScopedClientOverride scope_;
  // The numbers are laid out as for a user in the United States.
  utils::FixedUserLocale locale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider localePin_;
};

}  // namespace messages::testing
