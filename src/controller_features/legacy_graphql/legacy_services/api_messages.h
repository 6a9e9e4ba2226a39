#pragma once
// The SMS feature's calls to the back end: list, search, read, send, mark and delete
// conversations and their messages. None of them fails for a failed request: each
// gives its empty result (an empty list, none, false, an unsuccessful envelope).

#include "controller_features/legacy_graphql/ql_req.h"
#include "controller_features/legacy_graphql/ql_result.h"
#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/legacy_models/ql_thread.h"
#include "controller_features/legacy_models/ql_thread_chat.h"
#include "controller_features/messages/models/ql_message.h"
#include "core/coro/lifetime.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

namespace legacy_graphql {

struct ThreadChats {
  std::vector<legacy_models::QlThreadChat> threadChats;
  std::optional<legacy_models::QlMemberInfo> agentMemberInfo;
  std::optional<legacy_models::QlMemberInfo> recipientMemberInfo;
};

// One page of listThreads: the threads kept and how many the service sent.
struct ThreadsPage {
  std::vector<legacy_models::QlThread> threads;
  qint64 received = 0;
};

class ApiMessages {
 public:
  static constexpr qint64 kPageSize = 100;

  // The result list of channelSearch; every reply replaces it.
  std::vector<legacy_models::QlThread> searchResults;

  struct ChatsQuery {
    std::optional<Json> before;
    std::optional<Json> endDateInMs;
    std::optional<bool> isRead;
    qint64 limit = 100;
    std::optional<QString> searchStr;
    std::optional<Json> startDateInMs;
  };
  QCoro::Task<ThreadChats> getThreadChats(QString channelId, ChatsQuery q);
  QCoro::Task<std::vector<legacy_models::QlThread>> listThreads(qint64 offset = 0);
  // The same page with the number of threads the service sent before the filter.
  QCoro::Task<ThreadsPage> listThreadsPage(qint64 offset = 0);
  QCoro::Task<std::optional<legacy_models::QlThread>> findThreadDetailsByNumber(QString phoneNumber);
  QCoro::Task<std::vector<legacy_models::QlThread>> channelSearch(QString searchText);
  QCoro::Task<std::optional<messages::QlMessage>> mutationCreateChannelMessage(std::optional<QString> contactId,
                                                                               QString text, QString toPhoneNumber);
  QCoro::Task<std::optional<messages::QlMessage>> sendChannelMessage(QString channelId, QString text);
  QCoro::Task<bool> updateReadStatus(QString channelId, QStringList messageIds, bool isRead);
  QCoro::Task<> updateUnreadCount(QString channelId);
  QCoro::Task<> deleteThread(QString channelId);
  QCoro::Task<QlResult> deleteMessages(QStringList messageIds, QString channelId);

  // The field selections the operations send.
  static QString threadMessagesFields();
  static QString threadFields();
  static QString channelSearchFields();
  static QString messageResultFields();
  static QString readStatusFields();
  static QString unreadCountFields();
  static QString resultFields();

  // Filters a listThreads page: a name with a decimal digit shorter than 6 characters.
  static bool isShortNumberName(const QString& name);

 private:
  // A reply that arrives after its owner has gone touches nothing.
  core::Lifetime lifetime_;
};

class ApiContacts {
 public:
  static const QStringList& contactFields();
  QCoro::Task<std::optional<legacy_models::QlContact>> queryContact(QString id);
};

}  // namespace legacy_graphql
