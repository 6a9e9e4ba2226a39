/*
 * Builds the GraphQL queries and mutations for SMS threads, messages and contacts and turns the
 * replies into records. Each request takes the same path: variables and a field list go into a
 * QlReq, and `run` fetches it with a converter that reads the decoded reply. An exception from the
 * fetch ends as the call's empty value, so callers see no difference between a failure and an
 * empty reply. In the message and thread lists an unreadable record is dropped and the rest are
 * kept. Only channelSearch leaves state behind, in searchResults.
 */
#include "controller_features/legacy_graphql/legacy_services/api_messages.h"

#include "controller_features/legacy_graphql/legacy_services/developer_log.h"
#include "controller_features/sms_ui_sink.h"
#include "loggers/log_output.h"

#include <algorithm>

namespace legacy_graphql {

using legacy_models::QlMemberInfo;
using legacy_models::QlThread;
using legacy_models::QlThreadChat;
using messages::QlMessage;

namespace {

// Also serves as the onError hook of the calls that want their failures logged; the others pass an
// empty function.
void toDeveloperLog(const QString& message) { qCWarning(lcSmsDeveloper).noquote() << message; }

// Shared by the field lists of the mutations, so a field added here is requested by all of them.
QString errorsGroup() {
  return QlReq::groupBuilder(QStringLiteral("errors"),
                             {QStringLiteral("code"), QStringLiteral("message"), QStringLiteral("details")});
}

// Keeps the caller's order: threadMessagesFields asks for contactName first, the other two lists
// for contactId first.
QString mappingGroup(const QString& first, const QString& second) {
  return QlReq::groupBuilder(QStringLiteral("contactMapping"), {first, second});
}

// Runs one request; a variable that cannot be typed gives the empty reply (and a
// developer log line) instead of an exception.
template <class T>
QCoro::Task<T> run(QlReq req, std::function<T(const QString&, const JsonBase&)> convert,
                   std::function<void(const QString&)> onError, T empty) {
  // Stays empty only when the fetch threw. Where T is itself an optional, this outer one tells a
  // thrown fetch from a reply without a value, though both reach the caller as nullopt.
  std::optional<T> out;
  try {
    // The request and both callbacks are by-value parameters, so they live in this coroutine's
    // frame while it is suspended.
    out = co_await req.fetch<T>(convert, onError);
  } catch (const std::exception& e) {
    toDeveloperLog(QStringLiteral("ApiMessages: ") + req.name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
  if (!out) co_return empty;
  co_return std::move(*out);
}

// Pairs a value with the name of its GraphQL input type; the "!" that ends the names passed in
// marks a non-null type.
CustomParameter input(const char* type, Json value) { return CustomParameter{QString::fromLatin1(type), std::move(value)}; }

}  // namespace

// Must cover what the getThreadChats converter reads: the `items` list and the two halves of
// `memberInfo`. The agent is identified by userId, the recipient by contactId.
QString ApiMessages::threadMessagesFields() {
  const QString items = QlReq::groupBuilder(
      QStringLiteral("items"),
      {QStringLiteral("userId"), QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("time"),
       QStringLiteral("message"), QStringLiteral("paginationId"), QStringLiteral("messageId"),
       mappingGroup(QStringLiteral("contactName"), QStringLiteral("contactId")), QStringLiteral("authorType"),
       QStringLiteral("isRead")});
  const QString memberInfo = QlReq::groupBuilder(
      QStringLiteral("memberInfo"),
      {QlReq::groupBuilder(QStringLiteral("agent"),
                           {QStringLiteral("userId"), QStringLiteral("name"), QStringLiteral("phoneNumber")}),
       QlReq::groupBuilder(QStringLiteral("recipient"),
                           {QStringLiteral("contactId"), QStringLiteral("name"), QStringLiteral("phoneNumber")})});
  return QlReq::dataBuilder({items, memberInfo});
}

// Used for both the thread list and the lookup by number, which read their records with the same
// QlThread::fromJSON.
QString ApiMessages::threadFields() {
  return QlReq::dataBuilder({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("unreadCount"),
                             QStringLiteral("updatedAt"), QStringLiteral("lastMessage"),
                             mappingGroup(QStringLiteral("contactId"), QStringLiteral("contactName"))});
}

// Built with groupBuilder alone, unlike the other field lists; its converter looks for the list
// under the "channelSearch" key of the reply.
QString ApiMessages::channelSearchFields() {
  return QlReq::groupBuilder(QStringLiteral("channelSearch"),
                             {QStringLiteral("name"), QStringLiteral("channelId"), QStringLiteral("searchedText"),
                              QStringLiteral("phoneNumber"),
                              mappingGroup(QStringLiteral("contactId"), QStringLiteral("contactName"))});
}

// Shared by the two sending mutations, whose converters read only `value`.
QString ApiMessages::messageResultFields() {
  return QlReq::dataBuilder({QStringLiteral("success"), errorsGroup(),
                             QlReq::groupBuilder(QStringLiteral("value"), {QStringLiteral("id"), QStringLiteral("text"),
                                                                           QStringLiteral("createdAt")})});
}

QString ApiMessages::readStatusFields() {
  return QlReq::dataBuilder(
      {QStringLiteral("success"), errorsGroup(), QlReq::groupBuilder(QStringLiteral("value"), {QStringLiteral("isRead")})});
}

QString ApiMessages::unreadCountFields() {
  return QlReq::dataBuilder({QStringLiteral("success"), errorsGroup(),
                             QlReq::groupBuilder(QStringLiteral("value"),
                                                 {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"),
                                                  QStringLiteral("unreadCount")})});
}

QString ApiMessages::resultFields() { return QlReq::dataBuilder({QStringLiteral("success"), errorsGroup()}); }

// Only the digits 0 to 9 count, and the limit is five code units: "12345" and "Bob 2" are short
// number names, "123456" and "Anna" are not.
bool ApiMessages::isShortNumberName(const QString& name) {
  const bool hasDigit = std::any_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  return hasDigit && name.size() < 6;
}

QCoro::Task<ThreadChats> ApiMessages::getThreadChats(QString channelId, ChatsQuery q) {
  loggers::printLine(QStringLiteral("In get thread chats"));
  Json in = Json::object();
  in["channelId"] = channelId.toStdString();
  in["limit"] = q.limit;
  // An empty search text counts as no search.
  if (q.searchStr && !q.searchStr->isEmpty()) {
    in["search"] = q.searchStr->toStdString();
    // A search goes out without a limit: limit 20 with the search "abc" sends the search text and
    // no limit.
    in.erase("limit");
  }
  // Optional filters are sent only when set, so isRead = false is a filter of its own and differs
  // from leaving it out.
  if (q.before) in["before"] = *q.before;
  if (q.startDateInMs) in["startDateInMs"] = *q.startDateInMs;
  if (q.endDateInMs) in["endDateInMs"] = *q.endDateInMs;
  if (q.isRead) in["isRead"] = *q.isRead;
  QlReq req;
  req.query(QStringLiteral("threadMessages"), {{QStringLiteral("input"), input("ThreadMessageFilterInput!", in)}},
            threadMessagesFields());
  std::function<ThreadChats(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase& data) {
    ThreadChats out;
    if (data.value.is_null()) return out;
    const Json* reply = &data.value;
    if (const Json* items = BaseLoader::at(reply, "items"); items && items->is_array()) {
      for (const Json& item : *items) {
        try {
          // An item that is not an object is passed on as a null record, so fromJSON decides
          // whether it is kept or throws.
          QlThreadChat chat = QlThreadChat{}.fromJSON(item.is_object() ? &item : nullptr);
          // Leaves out the notice that a channel was created. It is recognised by its wording
          // alone, so a user's message containing the same text is left out too.
          if (chat.message.contains(QStringLiteral("created the channel._"))) continue;
          out.threadChats.push_back(std::move(chat));
        } catch (const std::exception& e) {
          loggers::printLine(loggers::escapeControls(QString::fromUtf8(e.what())));
        }
      }
    }
    const Json* memberInfo = BaseLoader::at(reply, "memberInfo");
    // Reads one side of the conversation. A failure gives a blank member instead of losing the
    // chats already read, and a missing `memberInfo` reaches fromJSON as null because `at` accepts
    // a null map.
    auto member = [&](const char* key) -> std::optional<QlMemberInfo> {
      try {
        return QlMemberInfo{}.fromJSON(BaseLoader::at(memberInfo, key));
      } catch (const std::exception& e) {
        loggers::printLine(loggers::escapeControls(QString::fromUtf8(e.what())));
        return QlMemberInfo{};
      }
    };
    out.agentMemberInfo = member("agent");
    out.recipientMemberInfo = member("recipient");
    return out;
  };
  co_return co_await run<ThreadChats>(std::move(req), convert, {}, ThreadChats{});
}

// Drops the `received` count; a caller that needs to know how many items the service sent must use
// listThreadsPage.
QCoro::Task<std::vector<QlThread>> ApiMessages::listThreads(qint64 offset) {
  ThreadsPage page = co_await listThreadsPage(offset);
  co_return std::move(page.threads);
}

QCoro::Task<ThreadsPage> ApiMessages::listThreadsPage(qint64 offset) {
  loggers::printLine(QStringLiteral("ApiMessages: listThreads: offset: %1, limit: %2").arg(offset).arg(kPageSize));
  QlReq req;
  req.query(QStringLiteral("listThreads"), {{QStringLiteral("limit"), kPageSize}, {QStringLiteral("offset"), offset}},
            threadFields());
  std::function<ThreadsPage(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase& data) {
    ThreadsPage out;
    // The reply is itself the array here, not an object with a list inside.
    if (!data.value.is_array()) return out;
    // Counted before unreadable items and short number names are removed, so it can exceed the
    // number of threads: 20 items with one unreadable and two short names give received 20 and 17
    // threads.
    out.received = static_cast<qint64>(data.value.size());
    for (const Json& item : data.value) {
      // The try is inside the loop so that one bad record costs only itself and not the page.
      try {
        out.threads.push_back(QlThread{}.fromJSON(&item));
      } catch (const std::exception& e) {
        loggers::printLine(QStringLiteral("ApiMessages: listThreads: skipped ") +
                           loggers::escapeControls(QString::fromUtf8(e.what())));
      }
    }
    // Threads named by a short number, such as "12345", are not listed.
    std::erase_if(out.threads, [](const QlThread& t) { return isShortNumberName(t.name); });
    return out;
  };
  co_return co_await run<ThreadsPage>(std::move(req), convert, {}, ThreadsPage{});
}

QCoro::Task<std::optional<QlThread>> ApiMessages::findThreadDetailsByNumber(QString phoneNumber) {
  QlReq req;
  // The operation name has a lower-case "t", unlike the method; GraphQL names are case-sensitive,
  // so the two spellings must not be merged.
  req.query(QStringLiteral("findthreadDetailsByNumber"), {{QStringLiteral("phoneNumber"), phoneNumber}},
            threadFields());
  std::function<std::optional<QlThread>(const QString&, const JsonBase&)> convert =
      [](const QString&, const JsonBase& data) -> std::optional<QlThread> {
    // A null reply, an unreadable record and a failed request all give nullopt; the last two also
    // leave a line in the developer log.
    if (data.value.is_null()) return std::nullopt;
    try {
      return QlThread{}.fromJSON(&data.value);
    } catch (const std::exception& e) {
      toDeveloperLog(QStringLiteral("findthreadDetailsByNumber: ") + QString::fromUtf8(e.what()));
      return std::nullopt;
    }
  };
  co_return co_await run<std::optional<QlThread>>(std::move(req), convert, toDeveloperLog, std::nullopt);
}

QCoro::Task<std::vector<QlThread>> ApiMessages::channelSearch(QString searchText) {
  Json in = Json::object();
  in["searchText"] = searchText.toStdString();
  QlReq req;
  req.query(QStringLiteral("channelSearch"), {{QStringLiteral("input"), input("SearchChannelInput!", in)}},
            channelSearchFields());
  // The reply may arrive after this object is destroyed, and the converter writes to a member
  // through `this`. The guard is captured by value so that it can still be asked then.
  const core::LifetimeGuard alive = lifetime_.guard();
  std::function<std::vector<QlThread>(const QString&, const JsonBase&)> convert = [this, alive](const QString&,
                                                                                                const JsonBase& data) {
    // Must stay ahead of the first use of searchResults.
    if (!alive) return std::vector<QlThread>{};
    // Emptied when a reply is converted, not when the request starts, so the earlier results stay
    // readable while a search is under way.
    searchResults.clear();
    const Json* list = BaseLoader::at(&data.value, "channelSearch");
    if (list && list->is_array()) {
      for (const Json& item : *list) {
        QlThread t;
        // A row without a channelId gets an empty id, so of several such rows only the first is
        // kept.
        t.id = BaseLoader::stringLoader(&item, "channelId", QString());
        // The phone number stands in only when the name is missing or not a text; a name that is
        // an empty text is kept.
        t.name = BaseLoader::stringLoaderNull(&item, "name")
                     .value_or(BaseLoader::stringLoader(&item, "phoneNumber", QString()));
        // A mapping that cannot be read costs only the mapping; the thread is still added, with
        // the default one.
        try {
          t.contactMapping = BaseLoader::classLoader(&item, "contactMapping", legacy_models::ContactMapping{});
        } catch (const std::exception& e) {
          loggers::printLine(loggers::escapeControls(QString::fromUtf8(e.what())));
        }
        // The first row of a channel wins: the ids a, b, a give a and b, with the details of the
        // first a.
        const bool seen = std::any_of(searchResults.begin(), searchResults.end(),
                                      [&](const QlThread& o) { return o.id == t.id; });
        if (!seen) searchResults.push_back(std::move(t));
      }
    }
    // Returns a copy; the member keeps the same list for later reads.
    return searchResults;
  };
  co_return co_await run<std::vector<QlThread>>(std::move(req), convert, {}, {});
}

QCoro::Task<std::optional<QlMessage>> ApiMessages::mutationCreateChannelMessage(std::optional<QString> contactId,
                                                                               QString text, QString toPhoneNumber) {
  Json in = Json::object();
  in["text"] = text.toStdString();
  in["toPhoneNumber"] = toPhoneNumber.toStdString();
  // A missing contact is sent as an empty text; the key itself is present in each request.
  in["contactId"] = contactId.value_or(QString()).toStdString();
  QlReq req;
  req.mutation(QStringLiteral("createChannelMessage"),
               {{QStringLiteral("input"), input("CreateChannelMessageInput!", in)}}, messageResultFields());
  std::function<std::optional<QlMessage>(const QString&, const JsonBase&)> convert =
      [](const QString&, const JsonBase& data) -> std::optional<QlMessage> {
    const Json* value = BaseLoader::at(&data.value, "value");
    if (value && !value->is_null()) return QlMessage{}.fromJSON(value);
    // Reached when a reply came without a message in it. The sink can be null, and then the
    // failure shows only as nullopt.
    if (auto* sink = controller_features::smsUiSink()) {
      sink->showToast(QStringLiteral("There was an error while sending the message"));
    }
    return std::nullopt;
  };
  co_return co_await run<std::optional<QlMessage>>(std::move(req), convert, {}, std::nullopt);
}

// Sends into an existing channel by its id, where mutationCreateChannelMessage addresses a phone
// number. A reply without a message gives nullopt with no toast.
QCoro::Task<std::optional<QlMessage>> ApiMessages::sendChannelMessage(QString channelId, QString text) {
  Json in = Json::object();
  in["channelId"] = channelId.toStdString();
  in["text"] = text.toStdString();
  QlReq req;
  req.mutation(QStringLiteral("sendChannelMessage"), {{QStringLiteral("input"), input("ChannelMessageInput!", in)}},
               messageResultFields());
  std::function<std::optional<QlMessage>(const QString&, const JsonBase&)> convert =
      [](const QString&, const JsonBase& data) -> std::optional<QlMessage> {
    const Json* value = BaseLoader::at(&data.value, "value");
    if (value && !value->is_null()) return QlMessage{}.fromJSON(value);
    return std::nullopt;
  };
  co_return co_await run<std::optional<QlMessage>>(std::move(req), convert, {}, std::nullopt);
}

QCoro::Task<bool> ApiMessages::updateReadStatus(QString channelId, QStringList messageIds, bool isRead) {
  Json in = Json::object();
  in["channelId"] = channelId.toStdString();
  // Made an array explicitly, so that an empty id list goes out as [] and not as null.
  Json ids = Json::array();
  for (const QString& id : messageIds) ids.push_back(id.toStdString());
  in["messageIds"] = ids;
  in["isRead"] = isRead;
  QlReq req;
  req.mutation(QStringLiteral("updateReadStatus"), {{QStringLiteral("input"), input("UpdateReadStatusInput!", in)}},
               readStatusFields());
  std::function<bool(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase& data) {
    // True means that an object came back; its `success` and `errors` fields are not looked at.
    return data.value.is_object();
  };
  co_return co_await run<bool>(std::move(req), convert, toDeveloperLog, false);
}

QCoro::Task<> ApiMessages::updateUnreadCount(QString channelId) {
  Json in = Json::object();
  in["channelId"] = channelId.toStdString();
  // The count sent is fixed at zero, so this call can only mark a channel as read through.
  in["unreadCount"] = 0;
  QlReq req;
  req.mutation(QStringLiteral("updateUnreadCount"), {{QStringLiteral("input"), input("UnreadCountInput!", in)}},
               unreadCountFields());
  // The result is discarded and the bool only gives `run` a type. The caller learns nothing of a
  // failure, which goes to the developer log.
  std::function<bool(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase&) { return true; };
  co_await run<bool>(std::move(req), convert, toDeveloperLog, false);
}

QCoro::Task<> ApiMessages::deleteThread(QString channelId) {
  QlReq req;
  // The id is a plain variable of its own here, not a field of an `input` object as in the other
  // mutations.
  req.mutation(QStringLiteral("deleteThread"), {{QStringLiteral("channelId"), channelId}}, resultFields());
  std::function<bool(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase&) { return true; };
  co_await run<bool>(std::move(req), convert, toDeveloperLog, false);
}

QCoro::Task<QlResult> ApiMessages::deleteMessages(QStringList messageIds, QString channelId) {
  Json in = Json::object();
  in["channelId"] = channelId.toStdString();
  // An explicit array for the same reason as in updateReadStatus: no ids must still be a list.
  Json ids = Json::array();
  for (const QString& id : messageIds) ids.push_back(id.toStdString());
  in["messageIds"] = ids;
  QlReq req;
  req.mutation(QStringLiteral("deleteMessages"), {{QStringLiteral("input"), input("DeleteMessageInput!", in)}},
               resultFields());
  std::function<QlResult(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase& data) {
    // A reply that is not an object, an unreadable one and a failed request all give a default
    // QlResult, so its default values must make sense as "no answer".
    if (!data.value.is_object()) return QlResult{};
    try {
      return QlResult{}.fromJSON(&data.value);
    } catch (const std::exception& e) {
      toDeveloperLog(QStringLiteral("deleteMessages: ") + QString::fromUtf8(e.what()));
      return QlResult{};
    }
  };
  co_return co_await run<QlResult>(std::move(req), convert, toDeveloperLog, QlResult{});
}

// Built once on first use and returned by reference, which stays valid for the rest of the
// program.
const QStringList& ApiContacts::contactFields() {
  static const QStringList fields{QStringLiteral("id"),          QStringLiteral("firstName"),
                                  QStringLiteral("lastName"),    QStringLiteral("companyName"),
                                  QStringLiteral("emails"),      QStringLiteral("phoneNumbers"),
                                  QStringLiteral("deeplinkUrl"), QStringLiteral("entity"),
                                  QStringLiteral("defaultContact"), QStringLiteral("defaultSetByFullName")};
  return fields;
}

QCoro::Task<std::optional<legacy_models::QlContact>> ApiContacts::queryContact(QString id) {
  QlReq req;
  req.query(QStringLiteral("contact"), {{QStringLiteral("id"), ID{id}}}, QlReq::dataBuilder(contactFields()));
  std::function<std::optional<legacy_models::QlContact>(const QString&, const JsonBase&)> convert =
      [](const QString&, const JsonBase& data) -> std::optional<legacy_models::QlContact> {
    // An unknown contact and an unreadable one look the same to the caller; only the unreadable
    // one is logged here.
    if (!data.value.is_object()) return std::nullopt;
    try {
      return legacy_models::QlContact{}.fromJSON(&data.value);
    } catch (const std::exception& e) {
      toDeveloperLog(QStringLiteral("contact: ") + QString::fromUtf8(e.what()));
      return std::nullopt;
    }
  };
  co_return co_await run<std::optional<legacy_models::QlContact>>(std::move(req), convert, {}, std::nullopt);
}

}  // namespace legacy_graphql
