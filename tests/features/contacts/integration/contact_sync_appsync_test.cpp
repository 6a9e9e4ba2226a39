// The contact list's data layer and state holder against the GraphQL test server,
// through the real client: the full synchronisation's pages land in the contacts
// file and are published, its bounds, the delta synchronisation's end, a failed page,
// and the deletion's outcomes from the real mutation.
#include "features/contacts/presentation/bloc/contact_bloc.h"

#include "../../../services/support/service_fixture.h"
#include "../../../utils/qstring_printer.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "loggers/my_log_printer.h"
#include "temp_home.h"

#include <QTcpServer>

using namespace services::testing;

namespace contacts {
namespace {

// Starts from the first seeded contact and overrides a few fields, so the remaining ones are alike
// in all contacts made here.
Json contactJson(const QString& id, const QString& first, const char* type = "CRM") {
  Json c = seed("query", "contactsWithFilter")["contacts"][0];
  c["id"] = id.toStdString();
  c["firstName"] = first.toStdString();
  c["lastName"] = "Tester";
  c["type"] = type;
  c["entity"] = "Contact";
  c["lastSyncDate"] = nullptr;
  return c;
}

// One page answer: n contacts from `from`, and the total the back end reports.
Json page(int from, int n, qint64 total) {
  // Ids are padded to four digits and names are not: 119 gives "c0119" and "N119". The padding
  // makes text order match number order.
  Json list = Json::array();
  for (int i = from; i < from + n; ++i)
    list.push_back(contactJson(QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("N%1").arg(i)));
  // The total is what the answer claims, not what it holds: page(0, 50, 90) carries 50 contacts
  // and promises 90.
  return {{"value", {{"total", total}, {"contacts", list}}}};
}

// The answers of a back end holding `total` contacts, paged by `size` from offset 0,
// up to the first empty page.
Json pagesOf(int total, int size) {
  Json answers = Json::array();
  // For 120 by 50 this gives pages of 50, 50 and 20, then the empty one: four answers. A total of
  // 0 gives the empty page alone.
  for (int from = 0; from < total; from += size) answers.push_back(page(from, std::min(size, total - from), total));
  answers.push_back(page(0, 0, total));
  return answers;
}

// A request without a numeric offset, such as the count, becomes -1, so it can't pass for a first
// page at offset 0.
QList<qint64> offsetsAsked(const Json& calls) {
  QList<qint64> out;
  for (const Json& c : calls) out << (c["offset"].is_number() ? c["offset"].get<qint64>() : -1);
  return out;
}

class ContactSyncAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage->createDatabases());
    before = server->calls("contactsWithFilter").size();
  }
  // The holder keeps a raw pointer to storage, so it has to go first.
  void TearDown() override {
    bloc.reset();
    storage.reset();
    ServiceAppSync::TearDown();
  }
  Json newCalls() {
    const Json all = server->calls("contactsWithFilter");
    Json out = Json::array();
    for (size_t i = before; i < all.size(); ++i) out.push_back(all[i]);
    return out;
  }
  // The listener is connected before a test adds its first event, so no publication is missed. It
  // uses the holder as context and ends with it.
  void makeBloc(bool restricted = false) {
    ContactBlocDeps deps;
    deps.storage = storage.get();
    deps.privateAndSharedOnly = [restricted] { return restricted; };
    bloc = std::make_unique<ContactBloc>(nullptr, deps);
    QObject::connect(&bloc->contactStream(), &ContactListController::contacts, bloc.get(),
                     [this](const SharedContactList& l) { published.push_back(l); });
  }
  // Follows a stream to its end; the lists it delivered.
  std::vector<ContactList> drain(const ContactListStream::Ptr& s) {
    std::vector<ContactList> lists;
    QObject::connect(s.get(), &ContactListStream::list, s.get(), [&](const ContactList& l) { lists.push_back(l); });
    // The slot writes to a local list, so the stream must have ended before this returns. EXPECT
    // is used because ASSERT can't return from a function with a result.
    EXPECT_TRUE(waitFor([&] { return s->isEnded(); }));
    return lists;
  }

  kqtest::TempHome home;
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<ContactBloc> bloc;
  std::vector<SharedContactList> published;
  size_t before = 0;
};

TEST_F(ContactSyncAppSync, TheFirstSyncStoresAndPublishesEveryPageOfTheBackEnd) {
  server->setNextAnswers("contactsWithFilter", pagesOf(120, 50));
  makeBloc();
  bloc->add(StartSyncEvent{});
  // Both conditions are needed: the list reaches 120 with the third page, while the fourth request
  // is still to come.
  ASSERT_TRUE(waitFor([&] { return newCalls().size() >= 4 && !published.empty() && published.back().size() == 120; }));
  // Three pages (50, 50, 20), a fourth that is empty, no more.
  EXPECT_EQ(offsetsAsked(newCalls()), (QList<qint64>{0, 50, 100, 150}));
  EXPECT_EQ(newCalls()[0]["limit"], 50);
  EXPECT_EQ(newCalls()[0]["filters"], nullptr);
  ASSERT_EQ(published.size(), 3u) << "one publication per page as it arrives";
  EXPECT_EQ(published[0].size(), 50u);
  // Publications are cumulative: the third holds all 120 contacts and so still begins with the
  // first page's c0000.
  EXPECT_EQ(published[2].front().id, "c0000");
  EXPECT_EQ(published[2].front().firstName, "N0");

  // Pages are stored on a worker, in order; readers of the stored pages wait for them.
  QCoro::waitFor(storage->contactWritesSettled());
  EXPECT_EQ(storage->getContacts().count(), 120);
  const auto stored = storage->getContacts().where(object_db::Filter::equals(QStringLiteral("id"), QStringLiteral("c0119")));
  ASSERT_EQ(stored.count(), 1);
  EXPECT_EQ(stored.first().toContact().firstName, "N119");

  // A new holder over the same file reads the stored contacts back without the network.
  bloc.reset();
  published.clear();
  makeBloc();
  // Taken before LoadEvent, because loading sends one request of its own, for the count.
  const size_t callsBefore = newCalls().size();
  bloc->add(LoadEvent{});
  ASSERT_TRUE(waitFor([&] { return !published.empty() && published.back().size() == 120; }));
  bloc->add(StartSyncEvent{});  // the cache holds CRM contacts already: nothing fetched
  QCoreApplication::processEvents();
  ASSERT_TRUE(waitFor([&] { return newCalls().size() > callsBefore; }));  // the count of LoadEvent
  // A condition that is never true just runs the event loop for 300 ms, giving an unwanted page
  // request time to show up.
  waitFor([] { return false; }, 300);
  EXPECT_EQ(newCalls().size(), callsBefore + 1);
  EXPECT_EQ(newCalls().back()["offset"], nullptr) << "only the count";
}

TEST_F(ContactSyncAppSync, TheFullSyncStopsAfterTenPagesAndAtAFailedPage) {
  RemoteDataSourceImpl remote;
  // 600 contacts would fill twelve pages of 50, so stopping after ten shows the limit and not the
  // end of the data.
  server->setNextAnswers("contactsWithFilter", pagesOf(600, 50));
  auto lists = drain(remote.fetchContactsWithFilters(false, 0));
  EXPECT_EQ(newCalls().size(), 10u);
  // Ten pages plus a closing empty list that cost no request, as only ten calls were made.
  ASSERT_EQ(lists.size(), 11u);
  EXPECT_TRUE(lists.back().empty()) << "the final empty list";
  EXPECT_FALSE(remote.isLoadingMore());
  // The total is the server's figure, not the 500 contacts fetched.
  EXPECT_EQ(remote.totalCount(), 600);

  before = server->calls("contactsWithFilter").size();
  // The total of 90 makes a second page due, and that request fails. The stream must still close
  // with its empty list and clear the loading flag.
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 50, 90), "error"}));
  lines.clear();
  lists = drain(remote.fetchContactsWithFilters(false, 0));
  EXPECT_EQ(newCalls().size(), 2u);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_TRUE(lists.back().empty());
  EXPECT_FALSE(remote.isLoadingMore());
  EXPECT_FALSE(lines.isEmpty()) << "the failure is printed";
}

TEST_F(ContactSyncAppSync, TheDeltaSyncPagesByTwentyUntilAnEmptyPage) {
  RemoteDataSourceImpl remote;
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 0, 0)}));
  auto lists = drain(remote.fetchContactPeriodically("2025-06-14T15:06:40.123Z", 20, "2025-06-14T15:06:40.123Z"));
  ASSERT_EQ(newCalls().size(), 1u) << "no changes: one request";
  EXPECT_EQ(newCalls()[0]["filters"],
            Json::parse(R"({"dateFilters":{"createdOnFromUtc":"2025-06-14T15:06:40.123Z","updatedFromUtc":"2025-06-14T15:06:40.123Z"}})"));
  // The empty page itself is the closing list here; no extra one follows.
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_FALSE(remote.isLoadingMore());

  before = server->calls("contactsWithFilter").size();
  server->setNextAnswers("contactsWithFilter", pagesOf(45, 20));
  ContactRepositoryImpl repo(std::make_unique<RemoteDataSourceImpl>(), std::make_unique<LocalDataSourceImpl>(*storage));
  // The limit of 99 is passed on purpose: the request below still asks for 20.
  lists = drain(repo.fetchContactPeriodically("a", 99, "b"));
  // The third page holds just 5 contacts, yet offset 60 is asked too: a short page does not end
  // the pass, an empty one does.
  EXPECT_EQ(offsetsAsked(newCalls()), (QList<qint64>{0, 20, 40, 60}));
  EXPECT_EQ(newCalls()[0]["limit"], 20);
  EXPECT_EQ(lists.size(), 4u);
  QCoro::waitFor(storage->contactWritesSettled());
  EXPECT_EQ(storage->getContacts().count(), 45) << "the repository stores what passes";
}

TEST_F(ContactSyncAppSync, AFilteredPageIsStoredUnheardAndOneThatMatchesNothingStoresNothing) {
  ContactRepositoryImpl repo(std::make_unique<RemoteDataSourceImpl>(), std::make_unique<LocalDataSourceImpl>(*storage));
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 0, 0)}));
  const auto none = drain(repo.fetchContactWithMoreFilters(0, {QStringLiteral("CRM")}, MoreFilters{}));
  ASSERT_EQ(none.size(), 1u) << "one list, empty";
  EXPECT_TRUE(none[0].empty());
  // Without this wait a count of 0 could just mean that a write had not landed yet.
  QCoro::waitFor(storage->contactWritesSettled());
  EXPECT_EQ(storage->getContacts().count(), 0);

  // Nobody follows this one: its page lands in the contacts file all the same.
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 3, 3)}));
  // The stream is kept to see it end, with nothing connected to its lists, so storing can't depend
  // on a listener.
  const ContactListStream::Ptr unheard = repo.fetchContactWithMoreFilters(0, {QStringLiteral("CRM")}, MoreFilters{});
  ASSERT_TRUE(waitFor([&] { return unheard->isEnded(); }));
  QCoro::waitFor(storage->contactWritesSettled());
  EXPECT_EQ(storage->getContacts().count(), 3);
}

TEST_F(ContactSyncAppSync, DeletionOutcomesFromTheMutation) {
  RemoteDataSourceImpl remote;
  struct Row {
    const char* name;
    Json answer;
    bool success;
    QString message;
  };
  // The message carries JSON inside its text, hence the escaped quotes; the holder later takes
  // "Owned by Kim" out of it.
  const Json oneError = Json::parse(R"([{"code":"BAD_REQUEST","message":"Not yours {\"details\":\"Owned by Kim\"}",)"
                                    R"("details":null,"field":null,"section":null,"title":null}])");
  // The message depends on the errors: null gives an empty text, an empty array gives "Failed",
  // and an entry gives its own message. The success text is the client's, since the answer has
  // none.
  const std::vector<Row> rows = {
      {"success", {{"value", {{"success", true}, {"errors", nullptr}}}}, true, QStringLiteral("Contact deleted successfully")},
      {"refused, no errors", {{"value", {{"success", false}, {"errors", nullptr}}}}, false, QString()},
      {"refused, empty errors", {{"value", {{"success", false}, {"errors", Json::array()}}}}, false,
       QStringLiteral("Failed")},
      {"refused with an error", {{"value", {{"success", false}, {"errors", oneError}}}}, false,
       QStringLiteral("Not yours {\"details\":\"Owned by Kim\"}")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server->setNext("nonCrmDeleteContact", r.answer);
    const Result<bool> got = await(remote.deleteContact(QStringLiteral("k1")));
    EXPECT_EQ(server->received("nonCrmDeleteContact"), Json::parse(R"({"input":{"id":"k1"}})"));
    EXPECT_EQ(got.isSuccess(), r.success);
    EXPECT_EQ(got.message(), r.message);
  }
  // A refusal above comes back as a Result, while a failed request throws, so a caller has to
  // handle both.
  server->setNext("nonCrmDeleteContact", "error");
  EXPECT_FALSE(failureOf(remote.deleteContact(QStringLiteral("k1"))).isEmpty()) << "a failed request is raised";

  // Through the holder: the refusal's details reach the state, the contact stays stored.
  storage->saveContacts({storage::toRContact(entities::Contact::fromJson(contactJson("k1", "Kim", "Private")))});
  makeBloc();
  std::vector<ContactState> states;
  bloc->listen(bloc.get(), [&](const ContactState& s) { states.push_back(s); });
  // Searches all states seen so far, because the failure state is followed at once by the initial
  // one and a look at the latest could miss it.
  auto reached = [&](ContactState::Kind k) {
    return waitFor([&] { return std::any_of(states.begin(), states.end(), [k](const ContactState& s) { return s.is(k); }); });
  };
  bloc->add(LoadEvent{});
  // The delete event takes its contact from the published list, so one must have arrived.
  ASSERT_TRUE(waitFor([&] { return !published.empty(); }));
  server->setNext("nonCrmDeleteContact", rows[3].answer);
  bloc->add(DeleteContactEvent{published.back().front()});
  ASSERT_TRUE(reached(ContactState::Kind::ContactDeleteFailed));
  EXPECT_EQ(states.back(), ContactState::contactsInitial()) << "usable again";
  // The failure is the state just before the final initial one.
  EXPECT_EQ(states[states.size() - 2].details, "Owned by Kim");
  EXPECT_EQ(storage->getContacts().count(), 1);
  server->setNext("nonCrmDeleteContact", rows[0].answer);
  bloc->add(LoadEvent{});
  // The refusal kept k1 stored, so the last published list holds it whether or not the reload has
  // finished.
  bloc->add(DeleteContactEvent{published.back().front()});
  ASSERT_TRUE(reached(ContactState::Kind::ContactDeleteSuccess));
  EXPECT_EQ(storage->getContacts().count(), 0);
  EXPECT_TRUE(published.back().empty());
}

// A delta pass cut short by the back end going away stores no from-time: the next pass
// asks for the same changes again, from the start of the last complete pass.
TEST(ContactDeltaSyncServerLoss, APassCutByStoppingTheServerIsFetchedAgainFromTheSameTime) {
  kqtest::TempHome home;
  loggers::MyLogPrinter::ScopedInstances printers{[&] { return home.documents(); }};
  // Port 0 lets the system pick a free port, and the probe releases it on return. The number must
  // be known because the second server has to come up where the client's fixed endpoints point.
  const int port = [] {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return int(probe.serverPort());
  }();
  const QStringList options{QStringLiteral("--port=%1").arg(port)};
  auto server = std::make_unique<graphql::testing::AppSyncTestServer>(options);
  ASSERT_TRUE(server->ok());
  services::testing::TestTokenSource tokens;
  tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
  services::ServiceClient::setLoggedIn(true);
  services::ServiceSettings settings;
  settings.graphqlEndpoint = server->graphqlUrl();
  settings.realtimeEndpoint = server->realtimeUrl();
  settings.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
  services::ServiceClient client(settings, &tokens);
  client.install();
  auto storage = std::make_unique<app_storage::AppStorage>();
  storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
  await(storage->createDatabases());

  // The remote side as the program builds it, with a hook on the first page of a pass.
  std::function<void()> onFirstPage;
  // Passes calls on to the real remote source and adds a hook to the delta fetch alone. It holds a
  // pointer to the function, so the test can arm the hook after the holder is built.
  struct Hooked : RemoteDataSource {
    RemoteDataSourceImpl inner;
    std::function<void()>* hook;
    explicit Hooked(std::function<void()>* h) : hook(h) {}
    ContactListStream::Ptr fetchContactsWithFilters(bool r, qint64 o) override { return inner.fetchContactsWithFilters(r, o); }
    ContactListStream::Ptr fetchContactPeriodically(QString c, qint64 l, QString u) override {
      ContactListStream::Ptr s = inner.fetchContactPeriodically(c, l, u);
      // Connected before the stream is handed on, and Qt calls slots in connection order, so the
      // hook runs before later listeners see the page.
      QObject::connect(s.get(), &ContactListStream::list, s.get(), [this](const ContactList& page) {
        if (page.empty() || !*hook) return;
        // The hook is taken out before it is called, so it runs once even if another page arrives
        // meanwhile.
        auto h = std::move(*hook);
        *hook = nullptr;
        h();
      });
      return s;
    }
    ContactListStream::Ptr fetchContactWithMoreFilters(qint64 o, QStringList t, MoreFilters f) override {
      return inner.fetchContactWithMoreFilters(o, t, f);
    }
    QCoro::Task<qint64> fetchContactCount(bool r) override { return inner.fetchContactCount(r); }
    QCoro::Task<std::vector<ContactModel>> fetchContacts(bool r, qint64 l, qint64 o, std::optional<QString> q) override {
      return inner.fetchContacts(r, l, o, q);
    }
    QCoro::Task<Result<bool>> deleteContact(QString id) override { return inner.deleteContact(id); }
    bool isLoadingMore() const override { return inner.isLoadingMore(); }
    qint64 totalCount() const override { return inner.totalCount(); }
  };
  ContactBlocDeps deps;
  deps.storage = storage.get();
  deps.privateAndSharedOnly = [] { return false; };
  deps.isLoggedIn = [] { return true; };
  deps.makeRepository = [&] {
    return std::make_shared<ContactRepositoryImpl>(std::make_unique<Hooked>(&onFirstPage),
                                                   std::make_unique<LocalDataSourceImpl>(*storage));
  };
  auto bloc = std::make_unique<ContactBloc>(nullptr, deps);
  // Reads the log of the current server, so it starts empty again after a restart. It expects date
  // filters on each request, which holds while the test sends delta passes alone.
  auto fromTimes = [&] {
    QStringList out;
    for (const Json& c : server->calls("contactsWithFilter"))
      out << QString::fromStdString(c["filters"]["dateFilters"]["createdOnFromUtc"].get<std::string>());
    return out;
  };

  // A complete pass: its start is the next from-time.
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 2, 2), page(0, 0, 2)}));
  bloc->add(PeriodicFetchEvent{});
  ASSERT_TRUE(waitFor([&] { return storage->getSyncOffset() && storage->getSyncOffset()->contactLastSync(); }));
  const core::DateTime firstStart = *storage->getSyncOffset()->contactLastSync();
  ASSERT_TRUE(waitFor([&] { return server->calls("contactsWithFilter").size() == 2; }));
  // Over one second, so that the start of the second pass would differ from the first in the
  // comparison to the second at the end.
  waitFor([] { return false; }, 1100);  // the next pass starts a little later

  // The next pass: a page of changes, then the server goes away before the second page.
  server->setNextAnswers("contactsWithFilter", Json::array({page(10, 20, 40)}));
  // The log's size is the index of the next request, so this finds the from-time of the pass about
  // to be cut.
  const qint64 callsBefore = qint64(server->calls("contactsWithFilter").size());
  QString cutPassFrom;
  onFirstPage = [&] {
    // Read before the reset, because the log goes away with the server.
    cutPassFrom = fromTimes().value(callsBefore);
    server.reset();
  };
  // The coming page holds c0010 to c0029, which don't overlap the first pass's c0000 and c0001, so
  // the count must rise by exactly 20.
  const qint64 storedBefore = storage->getContacts().count();
  bloc->add(PeriodicFetchEvent{});
  ASSERT_TRUE(waitFor([&] { return !server; }));
  // Pages are stored on a worker, in order: the one that came lands a moment later.
  EXPECT_TRUE(waitFor([&] { return storage->getContacts().count() == storedBefore + 20; }))
      << "the page that came is kept: " << storage->getContacts().count();
  // Gives the failing request time to finish, so that a from-time stored by mistake would be there
  // to see.
  waitFor([] { return false; }, 1500);  // the second page's request fails
  EXPECT_EQ(storage->getSyncOffset()->contactLastSync(), firstStart) << "a cut pass stores no from-time";

  // Back again: the same changes are asked for.
  server = std::make_unique<graphql::testing::AppSyncTestServer>(options);
  ASSERT_TRUE(server->ok());
  server->setNextAnswers("contactsWithFilter", Json::array({page(0, 0, 0)}));
  bloc->add(PeriodicFetchEvent{});
  ASSERT_TRUE(waitFor([&] { return !fromTimes().isEmpty(); }));
  // The holder is gone before the requests are counted, so it can't start another pass in between.
  bloc.reset();
  ASSERT_EQ(fromTimes().size(), 1);
  EXPECT_FALSE(cutPassFrom.isEmpty());
  EXPECT_EQ(fromTimes().front(), cutPassFrom) << "the same changes again";
  // The first 19 characters run to the seconds, as in "2025-06-14T15:06:40", which leaves
  // fractions and zone marks out of the comparison.
  EXPECT_EQ(fromTimes().front().left(19), firstStart.toUtc().toIso8601String().left(19))
      << "from the start of the last complete pass";
  // The login flag is static and would carry over into the next test.
  services::ServiceClient::setLoggedIn(false);
}

}  // namespace
}  // namespace contacts
