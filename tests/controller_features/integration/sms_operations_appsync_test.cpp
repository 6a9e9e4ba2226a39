// The SMS operations against the GraphQL test server: the exact text of every
// operation (and graphql-js's verdict on it), each operation reading the server's
// SMS seed, the mutations changing it, the re-sends after authorisation errors, and
// a stopped server.

#include "../../services/support/service_fixture.h"
#include "controller_features/legacy_graphql/legacy_services/api_messages.h"
#include "controller_features/sms_ui_sink.h"
#include "graphql/document/document.h"
#include "../../graphql/integration/graphql_js.h"

namespace legacy_graphql {
namespace {

using services::testing::await;
using services::testing::ServiceAppSync;

// Forwards to the client under it and keeps what went out.
class Recorder : public graphql::Client {
 public:
  // The override is installed with this object, so calls that name no client arrive here. The
  // argument `under` is evaluated before that, so sharedClient() at the call site still gives the
  // earlier client; if it gave the Recorder, query would call itself without end.
  explicit Recorder(graphql::Client* under) : under_(under), scope_(this) {}
  struct Sent {
    QString document;
    Json variables;
  };
  std::vector<Sent> sent;
  QCoro::Task<graphql::Answer> query(graphql::ClientOptions o) override {
    // Copied before std::move gives the options away, and before the request runs, so a failing
    // call is recorded too. The list keeps call order, which the text test relies on when it
    // compares by index.
    sent.push_back({o.document, o.variables});
    return under_->query(std::move(o));
  }
  QCoro::Task<graphql::Answer> mutate(graphql::ClientOptions o) override {
    sent.push_back({o.document, o.variables});
    return under_->mutate(std::move(o));
  }
  // Passed on without a record: `sent` holds queries and mutations alone.
  std::unique_ptr<graphql::ClientSubscription> subscribe(graphql::ClientOptions o) override {
    return under_->subscribe(std::move(o));
  }

 private:
  // Not owned; it must outlive the Recorder.
  graphql::Client* under_;
  // Declared last, so destroyed first: the override ends while `sent` and `under_` still exist.
  graphql::ScopedClientOverride scope_;
};

// The counts and order expected in SmsOperationsAppSync hold for the unchanged seed, so tests that
// send mutations sit in the other two suites. The classes add nothing to the fixture; their names
// only give gtest separate suites to filter on.
class SmsOperationsAppSync : public ServiceAppSync {};
class SmsTextsAppSync : public ServiceAppSync {};
class SmsWritesAppSync : public ServiceAppSync {};

const char* const kErrors = "errors{code,message,details}";

// The calls, `golden` and `variables` are three parallel lists of twelve, matched by position. A
// new call needs an entry at the same place in both tables. The results are dropped because only
// what was sent matters here.
TEST_F(SmsTextsAppSync, EveryOperationSendsItsExactTextAndGraphqlJsAcceptsIt) {
  Recorder rec(graphql::sharedClient());
  ApiMessages api;
  ApiContacts contacts;
  (void)await(api.getThreadChats(QStringLiteral("sms-thread-long"), {}));
  // Filters travel inside the input variable, so this call has the same document as the plain one
  // before it. Only the variables differ: the plain query sends a limit of 100, while this one
  // sends search and before and no limit.
  ApiMessages::ChatsQuery search;
  search.searchStr = QStringLiteral("depot");
  search.before = Json("sms-thread-long-m9");
  (void)await(api.getThreadChats(QStringLiteral("sms-thread-long"), search));
  (void)await(api.listThreads(0));
  (void)await(api.findThreadDetailsByNumber(QStringLiteral("+14155552000")));
  (void)await(api.channelSearch(QStringLiteral("Avery")));
  (void)await(api.mutationCreateChannelMessage(std::nullopt, QStringLiteral("hi"), QStringLiteral("+14155559999")));
  (void)await(api.sendChannelMessage(QStringLiteral("sms-thread-10"), QStringLiteral("hello")));
  (void)await(api.updateReadStatus(QStringLiteral("sms-thread-10"), {QStringLiteral("x")}, true));
  await(api.updateUnreadCount(QStringLiteral("sms-thread-10")));
  await(api.deleteThread(QStringLiteral("sms-thread-nothing")));
  (void)await(api.deleteMessages({QStringLiteral("x")}, QStringLiteral("sms-thread-10")));
  (void)await(contacts.queryContact(QStringLiteral("sms-contact-1")));

  // The selection shared by the six mutations. With no value after it, deleteThread ends in
  // "{success,errors{code,message,details}}".
  const std::string r = "success," + std::string(kErrors);
  // Compared character by character, including the commas before closing parentheses, which
  // GraphQL itself ignores. The lower-case t in findthreadDetailsByNumber matters too: GraphQL
  // names are case-sensitive, so another spelling would ask for another field.
  const std::vector<std::string> golden = {
      "query threadMessages($input: ThreadMessageFilterInput!,){threadMessages(input: $input,){items{userId,name,date,"
      "time,message,paginationId,messageId,contactMapping{contactName,contactId},authorType,isRead},memberInfo{agent{"
      "userId,name,phoneNumber},recipient{contactId,name,phoneNumber}}}}",
      "query threadMessages($input: ThreadMessageFilterInput!,){threadMessages(input: $input,){items{userId,name,date,"
      "time,message,paginationId,messageId,contactMapping{contactName,contactId},authorType,isRead},memberInfo{agent{"
      "userId,name,phoneNumber},recipient{contactId,name,phoneNumber}}}}",
      "query listThreads($limit: Int!,$offset: Int!,){listThreads(limit: $limit,offset: $offset,){id,name,unreadCount,"
      "updatedAt,lastMessage,contactMapping{contactId,contactName}}}",
      "query findthreadDetailsByNumber($phoneNumber: String!,){findthreadDetailsByNumber(phoneNumber: $phoneNumber,){id,"
      "name,unreadCount,updatedAt,lastMessage,contactMapping{contactId,contactName}}}",
      "query channelSearch($input: SearchChannelInput!,){channelSearch(input: $input,){channelSearch{name,channelId,"
      "searchedText,phoneNumber,contactMapping{contactId,contactName}}}}",
      "mutation createChannelMessage($input: CreateChannelMessageInput!,){createChannelMessage(input: $input,){" + r +
          ",value{id,text,createdAt}}}",
      "mutation sendChannelMessage($input: ChannelMessageInput!,){sendChannelMessage(input: $input,){" + r +
          ",value{id,text,createdAt}}}",
      "mutation updateReadStatus($input: UpdateReadStatusInput!,){updateReadStatus(input: $input,){" + r +
          ",value{isRead}}}",
      "mutation updateUnreadCount($input: UnreadCountInput!,){updateUnreadCount(input: $input,){" + r +
          ",value{id,name,type,unreadCount}}}",
      "mutation deleteThread($channelId: String!,){deleteThread(channelId: $channelId,){" + r + "}}",
      "mutation deleteMessages($input: DeleteMessageInput!,){deleteMessages(input: $input,){" + r + "}}",
      "query contact($id: ID!,){contact(id: $id,){id,firstName,lastName,companyName,emails,phoneNumbers,deeplinkUrl,"
      "entity,defaultContact,defaultSetByFullName}}",
  };
  // Must stop the test on a mismatch: the loops below index `sent` by the size of the tables and
  // would otherwise read past its end.
  ASSERT_EQ(rec.sent.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(rec.sent[i].document.toStdString(), golden[i]);
  // Compared as dumped text, so key order counts: channelId, search, before is the order in which
  // the input was built. Note that a missing contact goes out as an empty contactId, not as null
  // or a left-out key.
  const std::vector<std::string> variables = {
      R"({"input":{"channelId":"sms-thread-long","limit":100}})",
      R"({"input":{"channelId":"sms-thread-long","search":"depot","before":"sms-thread-long-m9"}})",
      R"({"limit":100,"offset":0})",
      R"({"phoneNumber":"+14155552000"})",
      R"({"input":{"searchText":"Avery"}})",
      R"({"input":{"text":"hi","toPhoneNumber":"+14155559999","contactId":""}})",
      R"({"input":{"channelId":"sms-thread-10","text":"hello"}})",
      R"({"input":{"channelId":"sms-thread-10","messageIds":["x"],"isRead":true}})",
      R"({"input":{"channelId":"sms-thread-10","unreadCount":0}})",
      R"({"channelId":"sms-thread-nothing"})",
      R"({"input":{"channelId":"sms-thread-10","messageIds":["x"]}})",
      R"({"id":"sms-contact-1"})",
  };
  for (size_t i = 0; i < variables.size(); ++i) EXPECT_EQ(rec.sent[i].variables.dump(), variables[i]);

  // graphql-js judges each text as the client sends it (with __typename), with its variables.
  Json list = Json::array();
  for (const auto& s : rec.sent) {
    // The label is the text before the first parenthesis, such as "query listThreads". The
    // recorded document is the one handed to the client, so the wire form has to be made here
    // before it is judged.
    list.push_back({{"name", s.document.section(u'(', 0, 0).toStdString()},
                    {"document", graphql::document::prepareForWire(s.document).toStdString()},
                    {"variables", s.variables}});
  }
  const Json result = graphql::testing::graphqlJsVerdicts(list);
  // Without this an empty or short result would pass the loop below with texts left unjudged.
  ASSERT_EQ(result.size(), golden.size());
  for (const Json& v : result) EXPECT_TRUE(v["errors"].empty()) << v.dump();
}

TEST_F(SmsOperationsAppSync, ListingPagesFilterShortNumbersAndFindsAndSearches) {
  ApiMessages api;
  const ThreadsPage first = await(api.listThreadsPage(0));
  // `received` counts what the service sent, `threads` what is left after the filter: 100 and 99.
  // The next offset has to follow `received`; moving by 99 would fetch the last row of this page
  // again.
  EXPECT_EQ(first.received, 100);
  ASSERT_EQ(first.threads.size(), 99u);  // "12345" is left out
  // The edges of the short-number filter: five digits are dropped and six stay. "+44 20" has only
  // four digits but is kept, so counting digits alone would not do.
  auto named = [&](const QString& n) {
    return std::any_of(first.threads.begin(), first.threads.end(), [&](const auto& t) { return t.name == n; });
  };
  EXPECT_FALSE(named(QStringLiteral("12345")));
  EXPECT_TRUE(named(QStringLiteral("123456")));
  EXPECT_TRUE(named(QStringLiteral("+44 20")));
  EXPECT_TRUE(named(QStringLiteral("ACME")));
  EXPECT_EQ(first.threads[0].id, QStringLiteral("sms-thread-long"));
  EXPECT_EQ(first.threads[0].unreadCount, 4);
  EXPECT_EQ(first.threads[0].contactMapping.contactName, QStringLiteral("Avery Hughes"));
  ASSERT_TRUE(first.threads[0].updatedAt);
  // The difference is counted in microseconds, so the bound is 10 * 60 * 1000000, ten minutes to
  // either side of now.
  EXPECT_LT(std::abs(first.threads[0].updatedAt->difference(core::DateTime::now()).count()), 10LL * 60 * 1000000);
  // The last page is short, 50 rows from offset 200, and an offset beyond the end gives an empty
  // list rather than an error.
  EXPECT_EQ(await(api.listThreads(200)).size(), 50u);
  EXPECT_TRUE(await(api.listThreads(300)).empty());

  const auto found = await(api.findThreadDetailsByNumber(QStringLiteral("+14155552000")));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, QStringLiteral("sms-thread-long"));
  EXPECT_FALSE(await(api.findThreadDetailsByNumber(QStringLiteral("+19999999999"))));

  // Avery Hughes is mapped on the long thread and on several others; every channel once.
  const auto hits = await(api.channelSearch(QStringLiteral("Avery")));
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].id, QStringLiteral("sms-thread-long"));
  EXPECT_EQ(hits[0].name, QStringLiteral("Avery Hughes"));
  // The channelSearch selection asks for no time and no unread count, so a thread made from a hit
  // has an empty updatedAt and a count of 0. These are not the thread's real values.
  EXPECT_FALSE(hits[0].updatedAt);
  EXPECT_EQ(hits[0].unreadCount, 0);
  EXPECT_EQ(&api.searchResults, &api.searchResults);
  EXPECT_EQ(api.searchResults.size(), hits.size());
  const auto byNumber = await(api.channelSearch(QStringLiteral("ACME")));
  ASSERT_EQ(byNumber.size(), 1u);
  EXPECT_EQ(byNumber[0].name, QStringLiteral("ACME"));  // no contact name: the phone number
  // Duplicates of a channel: the first item wins.
  server->setNext("channelSearch", {{"value",
                                     {{"channelSearch",
                                       Json::parse(R"([{"channelId":"a","name":"first"},{"channelId":"a","name":"second"},
                                                       {"channelId":"b","phoneNumber":"+1"}])")}}}});
  const auto dup = await(api.channelSearch(QStringLiteral("x")));
  ASSERT_EQ(dup.size(), 2u);
  EXPECT_EQ(dup[0].name, QStringLiteral("first"));
  // Item "b" carries no name, so its phone number stands in. Three items in, two threads out.
  EXPECT_EQ(dup[1].name, QStringLiteral("+1"));
}

TEST_F(SmsOperationsAppSync, ThreadMessagesOfTheLongConversation) {
  ApiMessages api;
  const ThreadChats page = await(api.getThreadChats(QStringLiteral("sms-thread-long"), {}));
  ASSERT_EQ(page.threadChats.size(), 100u);
  // Oldest first: the newest message ends the page.
  EXPECT_EQ(page.threadChats.back().message, QStringLiteral("See you at the depot"));
  EXPECT_FALSE(page.threadChats.back().isRead);
  ASSERT_TRUE(page.recipientMemberInfo);
  EXPECT_EQ(page.recipientMemberInfo->contactId, QStringLiteral("sms-contact-1"));
  ASSERT_TRUE(page.agentMemberInfo);
  EXPECT_EQ(page.agentMemberInfo->userId, QStringLiteral("u1"));
  ApiMessages::ChatsQuery all;
  // Larger than the conversation, so a single request brings all of it.
  all.limit = 1000;
  const ThreadChats whole = await(api.getThreadChats(QStringLiteral("sms-thread-long"), all));
  EXPECT_EQ(whole.threadChats.size(), 340u);  // the channel's creation line is not a message
  for (const auto& c : whole.threadChats) EXPECT_FALSE(c.message.contains(QStringLiteral("created the channel._")));
  const auto span = whole.threadChats.back().messageTime.difference(whole.threadChats.front().messageTime);
  // Also a check of the order: with the newest message first the span would be negative.
  EXPECT_GT(span, std::chrono::hours(24 * 4));
  ApiMessages::ChatsQuery unread;
  unread.isRead = false;
  unread.limit = 1000;
  // Five unread messages, while the thread's row in the listing test has an unreadCount of 4: the
  // two numbers are not interchangeable.
  EXPECT_EQ(await(api.getThreadChats(QStringLiteral("sms-thread-long"), unread)).threadChats.size(), 5u);
  // Failed: an empty list and no member infos.
  server->setNext("threadMessages", "error");
  const ThreadChats failed = await(api.getThreadChats(QStringLiteral("sms-thread-long"), {}));
  EXPECT_TRUE(failed.threadChats.empty());
  EXPECT_FALSE(failed.agentMemberInfo);
  // A message without its time is skipped, the others stay.
  server->setNext("threadMessages",
                  {{"value", Json::parse(R"({"items":[{"date":"2024-03-05","message":"no time"},
                                                        {"date":"2024-03-05","time":"14:07:09","message":"kept"}]})")}});
  const ThreadChats partial = await(api.getThreadChats(QStringLiteral("sms-thread-long"), {}));
  ASSERT_EQ(partial.threadChats.size(), 1u);
  EXPECT_EQ(partial.threadChats[0].message, QStringLiteral("kept"));
}

TEST_F(SmsOperationsAppSync, AuthorisationErrorsAreSentAgainAtMostTwice) {
  int checks = 0;
  // The hook is static and holds a reference to the local `checks`, so it has to be removed before
  // this test returns.
  QlReq::setTokenCheck([&checks]() -> QCoro::Task<> {
    ++checks;
    co_return;
  });
  // `answers` are served one per send. `threads` is the converted result, `sends` the requests
  // expected, and `errors` what the error callback should have collected, in order.
  struct Row {
    const char* what;
    Json answers;
    size_t threads;
    int sends;
    QStringList errors;
  };
  // In the third row three refusals use up the first send and both re-sends, so the result is 0
  // and the waiting "seed" is never asked for. In the first row the second send gets the seed: 100
  // rows, 99 after the filter.
  const std::vector<Row> rows = {
      {"once: the second reply counts", Json::array({Json{{"error", "UNAUTHORIZED: expired"}}, "seed"}), 99, 2,
       {QStringLiteral("UNAUTHORIZED: expired")}},
      {"the code without a colon", Json::array({Json{{"error", "AUTH_TOKEN_MISSING"}}, "seed"}), 99, 2,
       {QStringLiteral("AUTH_TOKEN_MISSING")}},
      {"three times: the failure", Json::array({Json{{"error", "UNAUTHORIZED: a"}}, Json{{"error", "UNAUTHORIZED: b"}},
                                                Json{{"error", "UNAUTHORIZED: c"}}, "seed"}),
       0, 3, {QStringLiteral("UNAUTHORIZED: a"), QStringLiteral("UNAUTHORIZED: b"), QStringLiteral("UNAUTHORIZED: c")}},
      {"another error is not sent again", Json::array({Json{{"error", "BAD_REQUEST: no"}}, "seed"}), 0, 1,
       {QStringLiteral("BAD_REQUEST: no")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    checks = 0;
    // The server's call log keeps growing from row to row, so each row is measured as a
    // difference.
    const size_t before = server->calls("listThreads").size();
    server->setNextAnswers("listThreads", r.answers);
    QStringList errors;
    QlReq req;
    req.query(QStringLiteral("listThreads"), {{QStringLiteral("limit"), qint64(100)}, {QStringLiteral("offset"), qint64(0)}},
              ApiMessages::threadFields());
    std::function<size_t(const QString&, const JsonBase&)> count = [](const QString& name, const JsonBase& data) {
      EXPECT_EQ(name, QStringLiteral("listThreads"));
      size_t n = 0;
      // A failed request has no array to count, so n stays 0, as the failing rows expect.
      if (data.value.is_array())
        for (const Json& t : data.value) n += ApiMessages::isShortNumberName(core::qstr(t["name"])) ? 0 : 1;
      return n;
    };
    EXPECT_EQ(await(req.fetch<size_t>(count, [&](const QString& e) { errors << e; })), r.threads);
    EXPECT_EQ(server->calls("listThreads").size() - before, size_t(r.sends));
    // The token check runs before a re-send but not before the first send: three sends make two
    // checks.
    EXPECT_EQ(checks, r.sends - 1);
    // Refusals are reported even when a later send succeeds, so a caller can see an error and
    // still get a full result.
    EXPECT_EQ(errors, r.errors);
    // Rows that end early leave an answer unused; this puts the field back on the seed for the
    // next row.
    server->setNext("listThreads", "seed");
  }
  QlReq::setTokenCheck({});
}

TEST_F(SmsOperationsAppSync, QueryContactReadsKnownContactsAndNullForUnknown) {
  ApiContacts api;
  const auto c = await(api.queryContact(QStringLiteral("sms-contact-2")));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->firstName, QStringLiteral("Carmen"));
  EXPECT_EQ(c->numbers, QStringList{QStringLiteral("+14155552001")});
  server->setNext("contact", "null");
  EXPECT_FALSE(await(api.queryContact(QStringLiteral("nobody"))));
}

// The steps share one server state and build on each other, so their order matters: the thread
// that leads after the send is the one deleted later.
TEST_F(SmsWritesAppSync, MutationsChangeTheSeedAndFailuresGiveTheirEmptyResults) {
  ApiMessages api;
  // Quotes, the dollar sign and braces come back unchanged because the text travels as a variable
  // and is never spliced into the document.
  const auto sent = await(api.sendChannelMessage(QStringLiteral("sms-thread-20"), QStringLiteral("On my way \"now\" $5 {ok}")));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->text, QStringLiteral("On my way \"now\" $5 {ok}"));
  const auto first = await(api.listThreads(0));
  EXPECT_EQ(first[0].id, QStringLiteral("sms-thread-20"));  // the newest activity leads
  EXPECT_EQ(first[0].lastMessage, sent->text);

  await(api.updateUnreadCount(QStringLiteral("sms-thread-long")));
  const auto found = await(api.findThreadDetailsByNumber(QStringLiteral("+14155552000")));
  ASSERT_TRUE(found);
  // updateUnreadCount takes only the thread and sends a count of 0; the new lookup shows that the
  // server stored it.
  EXPECT_EQ(found->unreadCount, 0);

  const auto created = await(api.mutationCreateChannelMessage(std::nullopt, QStringLiteral("Hello"), QStringLiteral("+14155559999")));
  ASSERT_TRUE(created);
  EXPECT_EQ(server->received("createChannelMessage")["input"]["contactId"], "");
  EXPECT_TRUE(await(api.findThreadDetailsByNumber(QStringLiteral("+14155559999"))));

  EXPECT_TRUE(await(api.updateReadStatus(QStringLiteral("sms-thread-long"), {QStringLiteral("x")}, true)));
  server->setNext("updateReadStatus", "null");
  EXPECT_FALSE(await(api.updateReadStatus(QStringLiteral("sms-thread-long"), {QStringLiteral("x")}, true)));

  // Unlike the calls that fail with an empty result, deleteMessages hands the reason to its
  // caller: one error with code 0 and the server's message.
  const QlResult refused = await(api.deleteMessages({QStringLiteral("nope")}, QStringLiteral("sms-thread-long")));
  EXPECT_FALSE(refused.success);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0].code, 0);
  EXPECT_EQ(refused.errors[0].message, QStringLiteral("BAD_REQUEST: no such messages"));
  ApiMessages::ChatsQuery q;
  // A limit of 1 gives the newest message, so once it is deleted the same query must return a
  // different id.
  q.limit = 1;
  const auto newest = await(api.getThreadChats(QStringLiteral("sms-thread-long"), q)).threadChats;
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_TRUE(await(api.deleteMessages({newest[0].messageId}, QStringLiteral("sms-thread-long"))).success);
  EXPECT_NE(await(api.getThreadChats(QStringLiteral("sms-thread-long"), q)).threadChats[0].messageId, newest[0].messageId);

  await(api.deleteThread(QStringLiteral("sms-thread-20")));
  EXPECT_NE(await(api.listThreads(0))[0].id, QStringLiteral("sms-thread-20"));

  // The only message this layer shows: a first message that could not be sent.
  struct Toasts : controller_features::SmsUiSink {
    QStringList shown;
    void showToast(const QString& t, const QString&) override { shown << t; }
    void navigateToMessageDetails() override {}
    void popRoot() override {}
    void copyToClipboard(const QString&) override {}
  } toasts;
  // The sink is kept as a plain pointer to a local object, so it is reset to null before `toasts`
  // goes out of scope.
  controller_features::setSmsUiSink(&toasts);
  server->setNext("createChannelMessage", "error");
  EXPECT_FALSE(await(api.mutationCreateChannelMessage(QStringLiteral("k"), QStringLiteral("x"), QStringLiteral("+1"))));
  EXPECT_EQ(toasts.shown, QStringList{QStringLiteral("There was an error while sending the message")});
  server->setNext("sendChannelMessage", "error");
  EXPECT_FALSE(await(api.sendChannelMessage(QStringLiteral("sms-thread-long"), QStringLiteral("x"))));
  // Still 1: a failed send into an existing thread only returns empty, without a toast.
  EXPECT_EQ(toasts.shown.size(), 1);
  controller_features::setSmsUiSink(nullptr);
}

// A map not wrapped as an input object cannot be typed: nothing is sent.
TEST_F(SmsWritesAppSync, AnUntypableBeforeSendsNothing) {
  const size_t before = server->calls("threadMessages").size();
  QlReq req;
  req.query(QStringLiteral("threadMessages"), {{QStringLiteral("input"), Json::object({{"channelId", "x"}})}},
            ApiMessages::threadMessagesFields());
  std::function<int(const QString&, const JsonBase&)> convert = [](const QString&, const JsonBase&) { return 1; };
  // The variable's type is worked out from its value before anything is sent, so the exception
  // comes out of the awaited fetch and the server's call count stays the same.
  EXPECT_THROW(await(req.fetch<int>(convert)), UnknownQlDataType);
  EXPECT_EQ(server->calls("threadMessages").size(), before);
}

// The server gone: the request fails before a GraphQL answer, "Error" and a null value.
TEST(SmsStoppedServer, AConnectionFailureGivesErrorAndANullValue) {
  // Declared before the client that points to it, so it is destroyed after it. This test has no
  // fixture and sets up its token, login state and client itself.
  services::testing::TestTokenSource tokens;
  tokens.token = services::testing::makeJwt({{"userId", "u1"}});
  services::ServiceClient::setLoggedIn(true);
  services::ServiceSettings s;
  // Relies on nothing listening at this local port.
  s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/graphql"));
  s.apiKey = QStringLiteral("k");
  services::ServiceClient client(s, &tokens);
  client.install();
  QStringList errors;
  bool nullValue = false;
  QlReq req;
  req.query(QStringLiteral("listThreads"), {{QStringLiteral("limit"), qint64(100)}, {QStringLiteral("offset"), qint64(0)}},
            ApiMessages::threadFields());
  // The converter runs even when the request failed, with a null value, so converters have to cope
  // with null.
  std::function<int(const QString&, const JsonBase&)> convert = [&](const QString&, const JsonBase& data) {
    nullValue = data.value.is_null();
    return 0;
  };
  await(req.fetch<int>(convert, [&](const QString& e) { errors << e; }));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Error")});
  EXPECT_TRUE(nullValue);
  ApiMessages api;
  EXPECT_TRUE(await(api.listThreads(0)).empty());
  // The login flag is static and would otherwise carry over into later tests.
  services::ServiceClient::setLoggedIn(false);
}

}  // namespace
}  // namespace legacy_graphql
