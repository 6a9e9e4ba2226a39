// The contact list's state holder over a scripted repository and a real contacts
// file, on the virtual clock: the synchronisation's guards and timer, the search
// pause, paging, the access rule on what is published, filters and deletion.
#include "features/contacts/presentation/bloc/contact_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../../app_storage/app_storage_fixture.h"
#include "../../utils/qstring_printer.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "core/time/virtual_clock.h"
#include "loggers/my_log_printer.h"

namespace contacts {
namespace {

using Kind = ContactState::Kind;

entities::Contact person(const QString& id, const QString& first, const QString& last = QString(),
                         const QString& type = QStringLiteral("CRM"), std::optional<QString> entity = std::nullopt) {
  entities::Contact c;
  c.id = id;
  c.firstName = first;
  c.lastName = last;
  c.type = type;
  c.entity = entity;
  c.phoneNumbers = {QStringLiteral("+1555000") + id};
  return c;
}

ContactList people(int n, const QString& prefix, const QString& type = QStringLiteral("CRM")) {
  ContactList out;
  for (int i = 0; i < n; ++i) out.push_back(person(prefix + QString::number(i), prefix + QString::number(i), {}, type));
  return out;
}

QStringList ids(const ContactList& l) {
  QStringList out;
  for (const auto& c : l) out << c.id;
  return out;
}

// Answers as scripted and writes down what it was asked.
class ScriptedRepository : public ContactRepository {
 public:
  ContactListStream::Ptr getContacts() override {
    calls << QStringLiteral("getContacts");
    return ContactListStream::of(storedPages);
  }
  ContactListStream::Ptr fetchContactsWithFilters(bool, qint64) override {
    calls << QStringLiteral("fullSync");
    return ContactListStream::of(fullSyncPages);
  }
  ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64, QString updatedFrom) override {
    calls << QStringLiteral("periodic %1 %2").arg(createdFrom, updatedFrom);
    return ContactListStream::of(periodicPages);
  }
  ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters f) override {
    calls << QStringLiteral("more offset=%1 limit=%2 types=%3 entities=%4 users=%5 query=%6 restricted=%7")
                 .arg(offset)
                 .arg(f.limit)
                 .arg(types.join(u','), f.entities.join(u','), f.createdByUserIds.join(u','),
                      f.query.value_or(QStringLiteral("<none>")))
                 .arg(f.privateAndSharedOnly);
    if (moreFails) return ContactListStream::of({});  // the request failed: no list, the end
    return ContactListStream::of({morePage});
  }
  QCoro::Task<qint64> fetchContactCount(bool) override {
    calls << QStringLiteral("count");
    if (countFails) throw std::runtime_error("count failed");
    co_return total;
  }
  QCoro::Task<ContactList> fetchContacts(bool, qint64 limit, qint64 offset, std::optional<QString> query) override {
    calls << QStringLiteral("search %1 offset=%2 limit=%3").arg(query.value_or(QString())).arg(offset).arg(limit);
    co_return searchPage;
  }
  QCoro::Task<Result<bool>> deleteContact(QString id) override {
    calls << QStringLiteral("delete ") + id;
    if (deleteThrows) throw std::runtime_error("network down");
    co_return deleteResult;
  }
  void saveContacts(const ContactList& list) override { saved.push_back(ids(list)); }
  bool isLoadingMore() const override { return loadingMore; }
  std::optional<entities::Contact> firstStoredContact() const override { return firstStored; }
  void deleteAllStoredContacts() override { calls << QStringLiteral("deleteAll"); }

  QStringList callsStartingWith(const QString& head) const {
    QStringList out;
    for (const QString& c : calls)
      if (c.startsWith(head)) out << c;
    return out;
  }

  std::vector<ContactList> storedPages, fullSyncPages, periodicPages{ContactList{}};
  ContactList morePage, searchPage;
  qint64 total = 0;
  bool countFails = false, loadingMore = false, deleteThrows = false, moreFails = false;
  Result<bool> deleteResult = Result<bool>::success(true, QStringLiteral("Contact deleted successfully"));
  std::optional<entities::Contact> firstStored;
  QStringList calls;
  std::vector<QStringList> saved;
};

class ContactBlocTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage = start();
    repo = std::make_shared<ScriptedRepository>();
  }
  void TearDown() override { bloc.reset(); }

  void make() {
    ContactBlocDeps deps;
    deps.storage = storage.get();
    deps.makeRepository = [r = repo] { return r; };
    deps.connectivity = &network;
    deps.appEvents = &appEvents;
    deps.privateAndSharedOnly = [this] { return restricted; };
    deps.isLoggedIn = [this] { return signedIn; };
    deps.isAppActive = [this] { return awake; };
    bloc = std::make_unique<ContactBloc>(nullptr, deps);
    QObject::connect(&bloc->contactStream(), &ContactListController::contacts, bloc.get(),
                     [this](const ContactList& l) { published.push_back(ids(l)); });
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      clock.flush();  // work deferred to a later turn through the time seam
    }
  }
  QStringList lastPublished() const { return published.empty() ? QStringList{"<none>"} : published.back(); }

  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  core::time::VirtualClock clock{1'750'000'000'123'456LL};  // 2025-06-15T15:06:40.123456Z
  core::time::ScopedClock scoped{clock};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::shared_ptr<ScriptedRepository> repo;
  sip::ManualConnectivitySource network;
  bloc::AppEventStream appEvents;
  bool restricted = false, signedIn = true, awake = true;
  std::unique_ptr<ContactBloc> bloc;
  std::vector<QStringList> published;
};

TEST_F(ContactBlocTest, StartSyncRunsOncePerCacheAndPublishesEachPage) {
  repo->fullSyncPages = {people(2, "a"), people(1, "b"), ContactList{}};
  make();
  bloc->add(StartSyncEvent{});
  bloc->add(StartSyncEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("fullSync").size(), 1);
  ASSERT_EQ(published.size(), 2u) << "the final empty list publishes nothing";
  EXPECT_EQ(published[0], (QStringList{"a0", "a1"}));
  EXPECT_EQ(published[1], (QStringList{"a0", "a1", "b0"}));

  // The application's re-broadcast: a changed product clears the cache; the next start syncs again.
  appEvents.event(bloc::AppEventEnvelope{typeid(bloc::AppProductTypeChangedEvent),
                                         std::make_shared<bloc::AppProductTypeChangedEvent>()});
  settle();
  EXPECT_FALSE(bloc->isSyncStarted());
  appEvents.event(
      bloc::AppEventEnvelope{typeid(bloc::AppStartContactSyncEvent), std::make_shared<bloc::AppStartContactSyncEvent>()});
  settle();
  EXPECT_EQ(repo->callsStartingWith("fullSync").size(), 2);
}

TEST_F(ContactBlocTest, TheInitialSyncKeepsACacheOfTheRightKindAndEmptiesAnother) {
  struct Row {
    const char* name;
    std::optional<QString> firstType;  // none: an empty cache; "" a contact without type
    bool restricted;
    QStringList expected;
  };
  const std::vector<Row> rows = {
      {"empty cache, CRM access: the full sync", std::nullopt, false, {"fullSync"}},
      {"empty cache, no CRM access: one page of Private and Shared", std::nullopt, true,
       {"more offset=0 limit=50 types=Private,Shared entities= users= query=<none> restricted=0"}},
      {"shared cache, no CRM access: nothing fetched", QStringLiteral("Shared"), true, {}},
      {"shared cache, CRM access: emptied, then the full sync", QStringLiteral("shared"), false, {"deleteAll", "fullSync"}},
      {"a contact without type counts as CRM", QStringLiteral(""), false, {}},
      {"CRM cache, no CRM access: emptied, then a page", QStringLiteral("CRM"), true,
       {"deleteAll", "more offset=0 limit=50 types=Private,Shared entities= users= query=<none> restricted=0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    repo = std::make_shared<ScriptedRepository>();
    if (r.firstType) {
      entities::Contact c = person("s1", "S");
      c.type = r.firstType->isEmpty() ? std::nullopt : r.firstType;
      repo->firstStored = c;
    }
    restricted = r.restricted;
    make();
    bloc->add(StartSyncEvent{});
    settle();
    EXPECT_EQ(repo->calls, r.expected);
    bloc.reset();
  }
}

TEST_F(ContactBlocTest, WithoutCrmAccessCrmContactsAreNeverPublished) {
  restricted = true;
  make();
  ContactList list = {person("1", "A", {}, "Private"), person("2", "B", {}, "crm"),
                      person("3", "C", {}, "Shared", QStringLiteral("CRM")), person("4", "D", {}, "Shared"),
                      person("1", "A again", {}, "Private"), person("5", "E", {}, QString())};
  list[5].type.reset();
  bloc->addContactsToController(list);
  EXPECT_EQ(lastPublished(), (QStringList{"1", "4", "5"}));
  restricted = false;  // read afresh on every publication
  bloc->addContactsToController(list);
  EXPECT_EQ(lastPublished(), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST_F(ContactBlocTest, TheTimerFetchesChangesOnlyWhenSyncedSignedInOnlineAndAwake) {
  make();
  clock.advance(ContactBloc::kPeriodicInterval);
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty()) << "before the first sync";
  bloc->add(StartSyncEvent{});
  settle();

  struct Row {
    const char* name;
    bool signedIn, online, awake, fetches;
  };
  const std::vector<Row> rows = {{"signed out", false, true, true, false},
                                 {"offline", true, false, true, false},
                                 {"asleep", true, true, false, false},
                                 {"all well", true, true, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    signedIn = r.signedIn;
    awake = r.awake;
    network.setOnline(r.online);
    settle();
    repo->calls.clear();
    clock.advance(ContactBloc::kPeriodicInterval - std::chrono::milliseconds(1));
    EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty()) << "not before 900 s";
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(repo->callsStartingWith("periodic").size(), r.fetches ? 1 : 0);
  }
}

TEST_F(ContactBlocTest, PeriodicFetchAsksSinceADayAgoThenSinceTheStoredTime) {
  repo->periodicPages = {people(2, "p"), ContactList{}};
  make();
  bloc->add(PeriodicFetchEvent{});
  settle();
  // Now is 2025-06-15T15:06:40.123456Z: the microseconds go, one day back.
  EXPECT_EQ(repo->callsStartingWith("periodic"),
            QStringList{"periodic 2025-06-14T15:06:40.123Z 2025-06-14T15:06:40.123Z"});
  EXPECT_EQ(repo->saved, (std::vector<QStringList>{{"p0", "p1"}}));
  const auto stored = storage->getSyncOffset();
  ASSERT_TRUE(stored && stored->contactLastSync());
  EXPECT_EQ(stored->contactLastSync()->millisecondsSinceEpoch(), clock.nowMicros() / 1000);
  EXPECT_TRUE(published.empty()) << "changes show at the next load";

  clock.advance(std::chrono::milliseconds(5000));
  repo->calls.clear();
  bloc->add(PeriodicFetchEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("periodic"),
            QStringList{"periodic 2025-06-15T15:06:40.123Z 2025-06-15T15:06:40.123Z"});

  // A fetch of the sync use case still running: none started.
  repo->loadingMore = true;
  repo->calls.clear();
  bloc->add(PeriodicFetchEvent{});
  settle();
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty());
}

TEST_F(ContactBlocTest, TheNetworkComingBackFetchesChangesOnceSynced) {
  make();
  network.setOnline(false);
  network.setOnline(true);
  settle();
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty()) << "not before the first sync";
  bloc->add(StartSyncEvent{});
  network.setOnline(false);
  network.setOnline(true);
  settle();
  EXPECT_EQ(repo->callsStartingWith("periodic").size(), 1);
}

TEST_F(ContactBlocTest, SearchAnswersFromMemoryWithEightHitsAndAsksTheServerAfterAPause) {
  repo->storedPages = {people(8, "ann"), people(7, "bob")};
  repo->searchPage = {person("srv1", "bob server")};
  make();
  bloc->add(LoadEvent{});
  settle();
  published.clear();

  bloc->add(SearchEvent{QStringLiteral("ANN")});
  settle();
  EXPECT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0], QStringList{});
  EXPECT_EQ(published[1].size(), 8);
  EXPECT_FALSE(bloc->isLoading());
  clock.advance(ContactBloc::kSearchDebounce * 2);
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());

  published.clear();
  bloc->add(SearchEvent{QStringLiteral("bo")});
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].size(), 7) << "the memory hits at once";
  EXPECT_TRUE(bloc->isLoading());
  clock.advance(ContactBloc::kSearchDebounce / 2);
  bloc->add(SearchEvent{QStringLiteral("bob")});  // replaces the pending one
  clock.advance(ContactBloc::kSearchDebounce - std::chrono::milliseconds(1));
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(repo->callsStartingWith("search"), QStringList{"search bob offset=0 limit=20"});
  ASSERT_GE(published.size(), 4u);
  EXPECT_EQ(published[published.size() - 3], QStringList{}) << "cleared before the server's answer";
  EXPECT_EQ(published.back().size(), 8);
  EXPECT_EQ(published.back().back(), "srv1");
  EXPECT_FALSE(bloc->isLoading());
  EXPECT_EQ(bloc->searchQueryPageOffset(), 1);

  // Scrolling on during a search asks the server for the next search page.
  repo->calls.clear();
  repo->searchPage = {person("srv2", "bob again"), person("x", "nobody")};
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("search"), QStringList{"search bob offset=1 limit=20"});
  EXPECT_EQ(bloc->searchQueryPageOffset(), 3);
  EXPECT_TRUE(lastPublished().contains("srv2"));
  EXPECT_FALSE(lastPublished().contains("x")) << "only what matches the search";

  // An emptied box reloads from the cache and drops a search still waiting.
  bloc->add(SearchEvent{QStringLiteral("bob1")});
  ASSERT_TRUE(bloc->isLoading());
  bloc->add(SearchEvent{QString()});
  settle();
  repo->calls.clear();
  clock.advance(ContactBloc::kSearchDebounce * 2);
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());
  EXPECT_EQ(lastPublished().size(), 15);
}

TEST_F(ContactBlocTest, SearchMatchingRuleTable) {
  entities::Contact c = person("1", "Anna", "Smith", "Private", QStringLiteral("Private"));
  c.phoneNumbers = {QStringLiteral("+44 20 7946"), QStringLiteral("+1 555")};
  struct Row {
    const char* query;
    bool restricted;
    bool matches;
  };
  const std::vector<Row> rows = {{"ann", false, true},  {"SMI", false, true},  {"+44 20", false, true},
                                 {"+1 555", false, false}, {"xyz", false, false}, {"ann", true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    EXPECT_EQ(ContactBloc::matchesSearch(c, QString::fromUtf8(r.query), r.restricted), r.matches);
  }
  c.entity = QStringLiteral("Lead");
  EXPECT_FALSE(ContactBloc::matchesSearch(c, QStringLiteral("ann"), true));
  entities::Contact bare;
  bare.id = QStringLiteral("2");
  EXPECT_FALSE(ContactBloc::matchesSearch(bare, QStringLiteral("a"), false));
}

TEST_F(ContactBlocTest, UnfilteredPagingAsksForTheRestUpToFifty) {
  repo->storedPages = {people(200, "a"), people(200, "b"), people(80, "c")};
  repo->morePage = people(20, "d");
  repo->total = 500;
  make();
  bloc->add(LoadEvent{});
  settle();
  ASSERT_EQ(bloc->allContacts().size(), 480u);
  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=480 limit=20 types= entities= users= query=<none> restricted=0"});
  EXPECT_EQ(lastPublished().size(), 500);
  EXPECT_EQ(lastPublished().back(), "d19") << "the new page after what was shown";
  EXPECT_EQ(bloc->pageOffset(), 500);
  EXPECT_EQ(storage->getSyncOffset()->contactOffset(), 500);

  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_TRUE(repo->callsStartingWith("more").isEmpty()) << "500 of 500";

  repo->total = 1000;
  repo->loadingMore = true;
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_TRUE(repo->callsStartingWith("more").isEmpty()) << "the initial sync still fetching";

  repo->loadingMore = false;
  repo->countFails = true;
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_TRUE(repo->callsStartingWith("more").isEmpty()) << "a failed count changes nothing";
}

TEST_F(ContactBlocTest, FiltersAskTheServerWithTheSearchAndPageOnAndAreIgnoredDuringADeletion) {
  repo->storedPages = {people(3, "s")};
  repo->morePage = people(2, "f");
  make();
  bloc->add(SearchEvent{QStringLiteral("zz")});
  bloc->add(UpdateContactFilters{{"Shared"}, {"Lead"}, {{"u1", "Una"}}});
  settle();
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=0 limit=50 types=Shared entities=Lead users=u1 query=zz restricted=0"});
  EXPECT_TRUE(bloc->hasActiveFilters());
  EXPECT_EQ(bloc->filterPageOffset(), 2);
  EXPECT_FALSE(bloc->isLoading());
  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=2 limit=50 types=Shared entities=Lead users=u1 query=zz restricted=0"});

  // A failed filter request ends the wait with an empty list.
  repo->moreFails = true;
  bloc->add(UpdateContactFilters{{"CRM"}, {}, {}});
  EXPECT_TRUE(bloc->isLoading());
  settle();
  EXPECT_FALSE(bloc->isLoading());
  EXPECT_EQ(lastPublished(), QStringList{});

  bloc->add(UpdateContactFilters{});
  settle();
  EXPECT_FALSE(bloc->hasActiveFilters());
  EXPECT_EQ(lastPublished(), (QStringList{"s0", "s1", "s2"})) << "no filter: the cache again";

  repo->deleteResult = Result<bool>::failure(QStringLiteral("x"));
  bloc->add(DeleteContactEvent{person("s0", "S")});
  settle();
  repo->calls.clear();
  bloc->add(UpdateContactFilters{{"CRM"}, {}, {}});
  settle();
  EXPECT_TRUE(repo->calls.isEmpty()) << "ignored outside ContactsInitial";
  EXPECT_FALSE(bloc->hasActiveFilters());
}

TEST_F(ContactBlocTest, DeletionOutcomes) {
  storage->saveContacts({storage::toRContact(person("k1", "Kim")), storage::toRContact(person("k2", "Lee"))});
  repo->storedPages = {ContactList{person("k1", "Kim"), person("k2", "Lee")}};
  make();
  bloc->add(LoadEvent{});
  settle();
  std::vector<ContactState> states;
  bloc->listen(bloc.get(), [&](const ContactState& s) { states.push_back(s); });

  bloc->add(DeleteContactEvent{person("k1", "Kim")});
  settle();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].kind, Kind::ContactDeleteInProgress);
  EXPECT_EQ(states[1].kind, Kind::ContactDeleteSuccess);
  EXPECT_EQ(lastPublished(), QStringList{"k2"});
  EXPECT_EQ(storage->getContacts().count(), 1);

  struct Row {
    const char* name;
    std::optional<QString> message;  // none: the request itself fails
    QString details;
  };
  const std::vector<Row> rows = {
      {"a JSON object after some text", QStringLiteral("Error: {\"code\":1,\"details\":\"Contact is in use\"} "),
       QStringLiteral("Contact is in use")},
      {"no brace", QStringLiteral("plain failure"), QString()},
      {"not JSON after the brace", QStringLiteral("bad {details"), QString()},
      {"the request fails", std::nullopt, QString()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    states.clear();
    repo->deleteThrows = !r.message;
    repo->deleteResult = Result<bool>::failure(r.message.value_or(QString()));
    bloc->add(DeleteContactEvent{person("k2", "Lee")});
    settle();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].kind, Kind::ContactDeleteFailed);
    EXPECT_EQ(states[1].details, r.details);
    EXPECT_EQ(lastPublished(), QStringList{"k2"}) << "the contact stays";
  }
  EXPECT_EQ(storage->getContacts().count(), 1);
}

TEST_F(ContactBlocTest, AllContactsSortsByFirstThenLastNameAndDropsLaterDuplicates) {
  make();
  repo->storedPages = {ContactList{person("1", " bea", "Zed"), person("2", "Al", "Young"), person("3", "bea", "Adams"),
                                   person("2", "Al", "Young"), person("4", QString(), "Nobody")}};
  repo->storedPages[0][4].firstName.reset();
  bloc->add(LoadEvent{});
  settle();
  EXPECT_EQ(ids(bloc->allContacts()), (QStringList{"2", "3", "1", "4"}));
  EXPECT_EQ(bloc->loadedContacts().size(), 5u) << "the loaded list keeps its duplicates";
}

// The list is kept sorted page by page as pages arrive; whatever the pages, it reads as
// one stable sort of everything loaded so far (names trimmed and of any case, a missing
// name last, equal names in arrival order, the first of an id kept).
TEST_F(ContactBlocTest, PagesMergedOneByOneReadAsOneSortOfEverythingLoaded) {
  make();
  const QStringList firsts{" bea", "Al", "bea", "", "al ", "Zoë", "zoë", "Bea", "al", "Émile", " Al"};
  const QStringList lasts{"Zed", "Young", "Adams", "Nobody", "young", "", "A", "adams", "", "B", "Young"};
  ContactList everything;
  for (int i = 0; i < 60; ++i) {
    entities::Contact c =
        person(QString::number(i % 47), firsts[i % firsts.size()], lasts[(i * 7) % lasts.size()], QStringLiteral("Private"));
    if (i % 13 == 5) c.firstName.reset();
    if (i % 11 == 3) c.lastName.reset();
    everything.push_back(c);
  }
  repo->storedPages = {ContactList(everything.begin(), everything.begin() + 1),
                       ContactList(everything.begin() + 1, everything.begin() + 17),
                       ContactList(everything.begin() + 17, everything.begin() + 18),
                       ContactList(everything.begin() + 18, everything.end())};
  bloc->add(LoadEvent{});
  settle();
  auto key = [](const std::optional<QString>& s) { return s ? std::optional<QString>(s->trimmed().toLower()) : std::nullopt; };
  auto before = [&](const entities::Contact& a, const entities::Contact& b) {
    const auto fa = key(a.firstName), fb = key(b.firstName), la = key(a.lastName), lb = key(b.lastName);
    if (fa != fb) return !fb || (fa && *fa < *fb);
    if (la != lb) return !lb || (la && *la < *lb);
    return false;
  };
  ContactList expected = everything;
  std::stable_sort(expected.begin(), expected.end(), before);
  QStringList expectedIds;
  for (const auto& c : expected)
    if (!expectedIds.contains(c.id)) expectedIds << c.id;
  EXPECT_EQ(ids(bloc->allContacts()), expectedIds);
  EXPECT_EQ(lastPublished(), expectedIds) << "what was published last";
  EXPECT_EQ(bloc->loadedContacts().size(), everything.size());
}

TEST_F(ContactBlocTest, CloseStopsTheTimerTheStreamsAndPublishing) {
  repo->fullSyncPages = {people(2, "a")};
  make();
  bloc->add(StartSyncEvent{});
  bloc->close();
  settle();
  clock.advance(ContactBloc::kPeriodicInterval * 2);
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty());
}

}  // namespace
}  // namespace contacts
