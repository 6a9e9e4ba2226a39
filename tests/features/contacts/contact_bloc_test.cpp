// The contact list's state holder over a scripted repository and a real contacts
// file, on the virtual clock: the synchronisation's guards and timer, the search
// pause, paging, the access rule on what is published, filters and deletion.
#include "features/contacts/presentation/bloc/contact_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <functional>

#include "../../app_storage/app_storage_fixture.h"
#include "../../utils/qstring_printer.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "core/time/virtual_clock.h"
#include "loggers/my_log_printer.h"

namespace contacts {
namespace {

using Kind = ContactState::Kind;

// The id also ends the one phone number: id "a1" gets "+1555000a1". A last name left out is an
// empty string that is present, not a missing one, so a test that needs a missing name or type
// calls reset() on the field afterwards.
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

// Id and first name are the same text, the prefix followed by 0 to n-1. Numbers are not padded, so
// from eleven contacts on name order differs from the order made here: "d10" sorts before "d2".
ContactList people(int n, const QString& prefix, const QString& type = QStringLiteral("CRM")) {
  ContactList out;
  for (int i = 0; i < n; ++i) out.push_back(person(prefix + QString::number(i), prefix + QString::number(i), {}, type));
  return out;
}

// Works for a ContactList and for a SharedContactList alike, and keeps order and repeated ids, so
// comparing its result also checks sorting and duplicates.
template <class List>
QStringList ids(const List& l) {
  QStringList out;
  for (const auto& c : l) out << c.id;
  return out;
}

// Names that sort alike in several ways (spaces, case, missing ones), ids 0-46 some twice.
ContactList mixedNames(int n) {
  // Both tables have 11 entries, so contacts i and i+11 get the same pair of names unless one of
  // the resets below hits them. Those equal names under different ids are what shows whether a
  // sort keeps arrival order.
  const QStringList firsts{" bea", "Al", "bea", "", "al ", "Zoë", "zoë", "Bea", "al", "Émile", " Al"};
  const QStringList lasts{"Zed", "Young", "Adams", "Nobody", "young", "", "A", "adams", "", "B", "Young"};
  ContactList out;
  // With n = 60 the indexes 47 to 59 repeat the ids 0 to 12 under other names. Id 0 first comes as
  // " bea" and again at index 47 with an empty first name, which sorts ahead of it, so the copy to
  // keep is the one that arrived later.
  for (int i = 0; i < n; ++i) {
    entities::Contact c =
        person(QString::number(i % 47), firsts[i % firsts.size()], lasts[(i * 7) % lasts.size()], QStringLiteral("Private"));
    // This makes the first name missing, which must sort last, whereas the empty string in the
    // table sorts first. Both cases have to be in the list to tell the two apart.
    if (i % 13 == 5) c.firstName.reset();
    if (i % 11 == 3) c.lastName.reset();
    out.push_back(c);
  }
  return out;
}

// The ids of one stable sort of the list (first name, then last name; trimmed, any case;
// a missing name last), the first of an id kept.
QStringList sortedIds(ContactList list) {
  // A missing name stays missing through the folding. Turning it into an empty string here would
  // move those contacts from the end of the list to its front.
  auto key = [](const std::optional<QString>& s) { return s ? std::optional<QString>(s->trimmed().toLower()) : std::nullopt; };
  // QString's own comparison goes by code unit, not by locale, so "émile" comes after "zoë".
  // Expected orders in the tests below rely on that.
  auto before = [&](const entities::Contact& a, const entities::Contact& b) {
    const auto fa = key(a.firstName), fb = key(b.firstName), la = key(a.lastName), lb = key(b.lastName);
    // A missing name on the right puts the left one first, and a missing one on the left gives
    // false. Two missing names are equal and fall through to the last name.
    if (fa != fb) return !fb || (fa && *fa < *fb);
    if (la != lb) return !lb || (la && *la < *lb);
    return false;
  };
  // The sort must be stable because contacts with equal keys are expected in arrival order. The
  // duplicates are dropped only after it, so of a repeated id the first in name order stays, not
  // the first that arrived.
  std::stable_sort(list.begin(), list.end(), before);
  QStringList out;
  for (const auto& c : list)
    if (!out.contains(c.id)) out << c.id;
  return out;
}

// Answers as scripted and writes down what it was asked.
class ScriptedRepository : public ContactRepository {
 public:
  ContactListStream::Ptr getContacts() override {
    calls << QStringLiteral("getContacts");
    return ContactListStream::of(storedPages);
  }
  // The call is noted before the hold is looked at, so a held sync counts as a full sync in the
  // call list too.
  ContactListStream::Ptr fetchContactsWithFilters(bool, qint64) override {
    calls << QStringLiteral("fullSync");
    if (holdSync) return heldSyncStream();
    return ContactListStream::of(fullSyncPages);
  }
  ContactListStream::Ptr fetchContactPeriodically(QString createdFrom, qint64, QString updatedFrom) override {
    calls << QStringLiteral("periodic %1 %2").arg(createdFrom, updatedFrom);
    // The script is copied into locals and then into the lambda, so the stream answers with what
    // was set when it was asked for, even if the test rewrites the fields afterwards.
    const std::vector<ContactList> pages = periodicPages;
    const bool fails = periodicFails;
    // A page of changes, then a failed request (a cut pass): the final empty list still comes.
    return ContactListStream::start([pages, fails](ContactListStream::Ptr s) { return periodic(std::move(s), pages, fails); });
  }
  // The full sync's stream stays open; the test delivers its pages.
  ContactListStream::Ptr heldSyncStream() {
    // The coroutine writes its stream into heldSync once it runs, so a test must settle and check
    // the pointer before it delivers through it.
    return ContactListStream::start([this](ContactListStream::Ptr s) { return hold(std::move(s), &heldSync); });
  }
  static QCoro::Task<> hold(ContactListStream::Ptr s, ContactListStream::Ptr* into) {
    *into = s;
    // The sleep runs on the virtual clock, so the coroutine stays suspended, and its stream
    // unfinished, until a test advances a whole day.
    co_await core::time::sleep(std::chrono::hours(24));
  }
  // The pages come by value because parameters of a coroutine are copied into its frame, while a
  // reference could outlive the caller's vector.
  static QCoro::Task<> periodic(ContactListStream::Ptr s, std::vector<ContactList> pages, bool fails) {
    for (const ContactList& p : pages) s->deliver(p);
    if (fails) {
      // The mark is set before the last empty list goes out, so whoever checks for a failure on
      // receiving that list already finds it.
      s->markFailed();
      s->deliver({});
    }
    // This is the only coroutine keyword in the body. Without it the function would be an ordinary
    // one that ends without returning its Task.
    co_return;
  }
  ContactListStream::Ptr fetchContactWithMoreFilters(qint64 offset, QStringList types, MoreFilters f) override {
    calls << QStringLiteral("more offset=%1 limit=%2 types=%3 entities=%4 users=%5 query=%6 restricted=%7")
                 .arg(offset)
                 .arg(f.limit)
                 .arg(types.join(u','), f.entities.join(u','), f.createdByUserIds.join(u','),
                      f.query.value_or(QStringLiteral("<none>")))
                 .arg(f.privateAndSharedOnly);
    if (moreFails) return ContactListStream::of({});  // the request failed: no list, the end
    // With nothing scripted this still delivers one list, an empty one, unlike the failed request
    // above, which delivers no list.
    return ContactListStream::of({morePage});
  }
  QCoro::Task<qint64> fetchContactCount(bool) override {
    calls << QStringLiteral("count");
    // Thrown inside a coroutine, the error reaches the caller where it awaits the count, not where
    // it makes the call.
    if (countFails) throw std::runtime_error("count failed");
    co_return total;
  }
  QCoro::Task<ContactList> fetchContacts(bool, qint64 limit, qint64 offset, std::optional<QString> query) override {
    calls << QStringLiteral("search %1 offset=%2 limit=%3").arg(query.value_or(QString())).arg(offset).arg(limit);
    // Answer, delay and failure are read before the sleep, so a request on its way keeps the
    // script it was asked under while the test prepares the next one.
    const ContactList page = searchPage;
    const auto delay = searchDelay;
    const bool fails = searchThrows;
    // The answer takes its time on the virtual clock: later events overtake it.
    if (delay.count() > 0) co_await core::time::sleep(delay);
    // The failure comes after the delay, as the answer would, so a slow request can also fail
    // late.
    if (fails) throw std::runtime_error("search failed");
    co_return page;
  }
  // A deletion can go wrong in two ways: the request throws, or it answers with a failed Result
  // that carries a message. This method touches no stored contacts, so a contact that vanishes
  // from the storage was removed by the bloc.
  QCoro::Task<Result<bool>> deleteContact(QString id) override {
    calls << QStringLiteral("delete ") + id;
    const auto delay = deleteDelay;
    const bool fails = deleteThrows;
    const Result<bool> result = deleteResult;
    if (delay.count() > 0) co_await core::time::sleep(delay);
    if (fails) throw std::runtime_error("network down");
    co_return result;
  }
  // One entry is added per call, so a test can see which contacts were saved together and not only
  // which were saved.
  void saveContacts(const ContactList& list) override { saved.push_back(ids(list)); }
  // The answer is whatever the test has set. It does not follow the streams handed out above.
  bool isLoadingMore() const override { return loadingMore; }
  std::optional<entities::Contact> firstStoredContact() const override { return firstStored; }
  void deleteAllStoredContacts() override { calls << QStringLiteral("deleteAll"); }

  // Matches come back in call order and cover everything since the list was last cleared, which is
  // why tests clear `calls` before the step they want to measure. A longer head such as "search
  // ann" narrows the match to one query.
  QStringList callsStartingWith(const QString& head) const {
    QStringList out;
    for (const QString& c : calls)
      if (c.startsWith(head)) out << c;
    return out;
  }

  // periodicPages starts with one empty list, a pass that found no changes but ended properly. The
  // other two start without pages.
  std::vector<ContactList> storedPages, fullSyncPages, periodicPages{ContactList{}};
  ContactList morePage, searchPage;
  qint64 total = 0;
  bool countFails = false, loadingMore = false, deleteThrows = false, moreFails = false, periodicFails = false,
       searchThrows = false;
  // With a delay of zero the sleep is skipped altogether, so the answer does not wait for the
  // clock to be advanced.
  core::time::Millis searchDelay{0}, deleteDelay{0};
  Result<bool> deleteResult = Result<bool>::success(true, QStringLiteral("Contact deleted successfully"));
  std::optional<entities::Contact> firstStored;
  // Set (to anything) before the sync starts: the sync's stream is held open here.
  ContactListStream::Ptr heldSync;
  bool holdSync = false;
  QStringList calls;
  std::vector<QStringList> saved;
};

// Tests script `repo` and the three flags, call make(), add events and then settle(). Only
// clock.advance() moves time, so a timer or a delayed answer stays pending until a test lets it
// pass.
class ContactBlocTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage = start();
    repo = std::make_shared<ScriptedRepository>();
  }
  // The bloc has to go before the members are destroyed: its signal writes into `published`, which
  // is declared after it and would otherwise be gone first.
  void TearDown() override { bloc.reset(); }

  // Builds the bloc on the repository that `repo` points to at this moment. A test that wants
  // another repository must replace `repo` before the call, while changes inside the same object
  // are still seen afterwards.
  void make() {
    ContactBlocDeps deps;
    deps.storage = storage.get();
    deps.makeRepository = [r = repo] { return r; };
    deps.connectivity = &network;
    deps.appEvents = &appEvents;
    // The three flags are read through the fixture at the time of each call, so a test can flip
    // them on a running bloc.
    deps.privateAndSharedOnly = [this] { return restricted; };
    deps.isLoggedIn = [this] { return signedIn; };
    deps.isAppActive = [this] { return awake; };
    bloc = std::make_unique<ContactBloc>(nullptr, deps);
    // The bloc is the context object of the connection, so it ends with the bloc. Only ids are
    // kept, copied at once, so later changes to the list cannot alter what was recorded.
    QObject::connect(&bloc->contactStream(), &ContactListController::contacts, bloc.get(),
                     [this](const SharedContactList& l) { published.push_back(ids(l)); });
  }
  // A finished worker can post an event, whose handler can defer work, which can start a worker
  // again. The three queues are therefore emptied in turn over several rounds, not once each. A
  // chain of more than 20 such rounds would be left unfinished.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      QThreadPool::globalInstance()->waitForDone();  // pages put in order on a worker
      QCoreApplication::processEvents();
      clock.flush();  // work deferred to a later turn through the time seam
    }
  }
  QStringList lastPublished() const { return published.empty() ? QStringList{"<none>"} : published.back(); }

  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  // The value is in microseconds, and its last three digits are not zero on purpose: the times
  // asked for and stored must show milliseconds only.
  core::time::VirtualClock clock{1'750'000'000'123'456LL};  // 2025-06-15T15:06:40.123456Z
  // Declared after the clock it installs and before storage and bloc, so it is in place while
  // those live and is removed before the clock goes.
  core::time::ScopedClock scoped{clock};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::shared_ptr<ScriptedRepository> repo;
  sip::ManualConnectivitySource network;
  bloc::AppEventStream appEvents;
  bool restricted = false, signedIn = true, awake = true;
  std::unique_ptr<ContactBloc> bloc;
  std::vector<QStringList> published;
};

// The empty first-contact setting means an empty cache, so a start leads to a full sync. Each
// publication holds everything loaded so far, not the new page alone.
TEST_F(ContactBlocTest, StartSyncRunsOncePerCacheAndPublishesEachPage) {
  repo->fullSyncPages = {people(2, "a"), people(1, "b"), ContactList{}};
  make();
  bloc->add(StartSyncEvent{});
  // The second start comes before the first has been settled and must not open a second stream.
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
  // The call list was not cleared in between, so two means one sync before the product change and
  // one after it.
  EXPECT_EQ(repo->callsStartingWith("fullSync").size(), 2);
}

// The cache is judged by its first stored contact. The comparison covers the whole call list, so a
// needless request or a fetch made before the emptying fails the row as well.
TEST_F(ContactBlocTest, TheInitialSyncKeepsACacheOfTheRightKindAndEmptiesAnother) {
  struct Row {
    const char* name;
    std::optional<QString> firstType;  // none: an empty cache; "" a contact without type
    bool restricted;
    QStringList expected;
  };
  // The page asked for without CRM access shows restricted=0 because this request narrows by its
  // types, Private and Shared, and not by the flag. The row with "shared" in lower case shows that
  // the kind is compared without regard to case.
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
    // A fresh repository gives each row an empty call list. It has to be in place before make(),
    // which keeps the pointer.
    repo = std::make_shared<ScriptedRepository>();
    if (r.firstType) {
      entities::Contact c = person("s1", "S");
      // The table writes "" for a contact without a type, since a missing value there already
      // stands for an empty cache. Here it turns into a type that is really missing.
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
  // Contact 2 falls out by its type, whatever its case, and contact 3 by its entity although its
  // type is Shared. The second contact with id 1 is dropped as a duplicate under either access.
  ContactList list = {person("1", "A", {}, "Private"), person("2", "B", {}, "crm"),
                      person("3", "C", {}, "Shared", QStringLiteral("CRM")), person("4", "D", {}, "Shared"),
                      person("1", "A again", {}, "Private"), person("5", "E", {}, QString())};
  // On publication a contact without a type passes even without CRM access. The check of the cache
  // goes the other way and counts such a contact as CRM, so the two rules must not be merged into
  // one.
  list[5].type.reset();
  // The call publishes before it returns, so the result is read without settling.
  bloc->addContactsToController(SharedContactList(list));
  EXPECT_EQ(lastPublished(), (QStringList{"1", "4", "5"}));
  restricted = false;  // read afresh on every publication
  bloc->addContactsToController(SharedContactList(list));
  EXPECT_EQ(lastPublished(), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST_F(ContactBlocTest, TheTimerFetchesChangesOnlyWhenSyncedSignedInOnlineAndAwake) {
  make();
  // A whole interval passes, so the tick does come and only the missing first sync keeps it from
  // fetching. It also leaves the clock on a tick, which the rows below build on.
  clock.advance(ContactBloc::kPeriodicInterval);
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty()) << "before the first sync";
  bloc->add(StartSyncEvent{});
  settle();

  struct Row {
    const char* name;
    bool signedIn, online, awake, fetches;
  };
  // The first three rows each break a single condition, so a guard that goes missing is named by
  // its row.
  const std::vector<Row> rows = {{"signed out", false, true, true, false},
                                 {"offline", true, false, true, false},
                                 {"asleep", true, true, false, false},
                                 {"all well", true, true, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    signedIn = r.signedIn;
    awake = r.awake;
    // Leaving the offline row brings the network back, which can itself ask for changes. Settling
    // and clearing the calls afterwards keeps that out of the count for the timer.
    network.setOnline(r.online);
    settle();
    repo->calls.clear();
    // A row uses exactly one interval, first all but 1 ms and then the last one, so the next row
    // starts on a tick again. Advancing by any other amount would shift all rows after it.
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
  // Nothing is stored yet, so the pass falls back to one day before now. The same time is sent for
  // created and for updated contacts.
  bloc->add(PeriodicFetchEvent{});
  settle();
  // Now is 2025-06-15T15:06:40.123456Z: the microseconds go, one day back.
  EXPECT_EQ(repo->callsStartingWith("periodic"),
            QStringList{"periodic 2025-06-14T15:06:40.123Z 2025-06-14T15:06:40.123Z"});
  EXPECT_EQ(repo->saved, (std::vector<QStringList>{{"p0", "p1"}}));
  const auto stored = storage->getSyncOffset();
  ASSERT_TRUE(stored && stored->contactLastSync());
  // Integer division cuts 1750000000123456 down to 1750000000123, the same loss of microseconds as
  // in the time that was asked for.
  EXPECT_EQ(stored->contactLastSync()->millisecondsSinceEpoch(), clock.nowMicros() / 1000);
  EXPECT_TRUE(published.empty()) << "changes show at the next load";

  // The second pass runs 5 s later but asks from the time the first one stored, 15:06:40.123, and
  // then stores its own, 15:06:45.123.
  clock.advance(std::chrono::milliseconds(5000));
  repo->calls.clear();
  bloc->add(PeriodicFetchEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("periodic"),
            QStringList{"periodic 2025-06-15T15:06:40.123Z 2025-06-15T15:06:40.123Z"});

  // A pass cut by a failed request stores nothing: the next one asks from the same time.
  clock.advance(std::chrono::milliseconds(7000));
  // No empty list is scripted here, because the repository adds the closing one itself when the
  // pass is set to fail.
  repo->periodicPages = {people(1, "q")};
  repo->periodicFails = true;
  repo->calls.clear();
  bloc->add(PeriodicFetchEvent{});
  settle();
  EXPECT_EQ(repo->saved.back(), QStringList{"q0"}) << "what came before the failure is kept";
  repo->periodicFails = false;
  repo->periodicPages = {ContactList{}};
  repo->calls.clear();
  // The clock stands at 15:06:52.123 from the failed pass. Had that pass stored its time, this
  // request would start there and the changes it missed would never be asked for.
  bloc->add(PeriodicFetchEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("periodic"),
            QStringList{"periodic 2025-06-15T15:06:45.123Z 2025-06-15T15:06:45.123Z"})
      << "again from the start of the last complete pass";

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
  // The network drops right after the start, with nothing settled in between. Of the two changes
  // only the return asks, so one fetch is expected.
  bloc->add(StartSyncEvent{});
  network.setOnline(false);
  network.setOnline(true);
  settle();
  EXPECT_EQ(repo->callsStartingWith("periodic").size(), 1);
}

TEST_F(ContactBlocTest, SearchAnswersFromMemoryWithEightHitsAndAsksTheServerAfterAPause) {
  // Eight contacts match "ann" and seven match "bob", one on either side of the number of hits
  // from which the memory alone is enough.
  repo->storedPages = {people(8, "ann"), people(7, "bob")};
  repo->searchPage = {person("srv1", "bob server")};
  make();
  bloc->add(LoadEvent{});
  settle();
  published.clear();

  bloc->add(SearchEvent{QStringLiteral("ANN")});
  settle();
  EXPECT_EQ(published.size(), 2u);
  // A search answered from memory first publishes an empty list and then the hits.
  EXPECT_EQ(published[0], QStringList{});
  EXPECT_EQ(published[1].size(), 8);
  EXPECT_FALSE(bloc->isLoading());
  // That is twice the pause of 1200 ms, so a server search left waiting would have gone out by
  // now.
  clock.advance(std::chrono::milliseconds(2400));
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());

  published.clear();
  // Seven hits are one too few, so the bloc shows them and counts as loading until the server has
  // answered.
  bloc->add(SearchEvent{QStringLiteral("bo")});
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].size(), 7) << "the memory hits at once";
  EXPECT_TRUE(bloc->isLoading());
  // When the check at 1199 ms is made, "bo" is already 1799 ms old. It would have been sent long
  // before if "bob" had not replaced it.
  clock.advance(std::chrono::milliseconds(600));
  bloc->add(SearchEvent{QStringLiteral("bob")});  // replaces the pending one
  // "contacts_search_debounce": 1200 ms after the last change.
  clock.advance(std::chrono::milliseconds(1199));
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(repo->callsStartingWith("search"), QStringList{"search bob offset=0 limit=20"});
  ASSERT_GE(published.size(), 4u);
  EXPECT_EQ(published[published.size() - 3], QStringList{}) << "cleared before the server's answer";
  // Seven from memory and one from the server. By name "bob server" would come before "bob0", as a
  // space sorts before a digit, so its place at the end shows that the answer is appended.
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
  // The offset moves by what the server sent, 1 + 2 = 3, including the contact that is not shown.
  // Counting only the matches would make the next request fetch a contact twice.
  EXPECT_EQ(bloc->searchQueryPageOffset(), 3);
  EXPECT_TRUE(lastPublished().contains("srv2"));
  EXPECT_FALSE(lastPublished().contains("x")) << "only what matches the search";

  // An emptied box reloads from the cache and drops a search still waiting.
  bloc->add(SearchEvent{QStringLiteral("bob1")});
  ASSERT_TRUE(bloc->isLoading());
  bloc->add(SearchEvent{QString()});
  settle();
  repo->calls.clear();
  clock.advance(std::chrono::milliseconds(2400));
  EXPECT_TRUE(repo->callsStartingWith("search").isEmpty());
  // The reload gives the 8 + 7 stored contacts. The two that came from the server are not among
  // the stored pages and are gone.
  EXPECT_EQ(lastPublished().size(), 15);
}

TEST_F(ContactBlocTest, SearchMatchingRuleTable) {
  // As the service keeps its own contacts: type "Private" or "Shared", entity "Local".
  entities::Contact c = person("1", "Anna", "Smith", "Private", QStringLiteral("Local"));
  // The second number is there to be ignored: "+1 555" occurs only in it and must not match.
  c.phoneNumbers = {QStringLiteral("+44 20 7946"), QStringLiteral("+1 555")};
  // The name holds characters that have a meaning in SQL patterns, regular expressions or quoting,
  // so a search that passed its text into one of those would give other answers here.
  entities::Contact odd = person("2", QStringLiteral("100%_\\ O'Brien \"Q\""),
                                 QString::fromUtf8("\u200F\u05D0\u05D1\u05D9 \xF0\x9F\x98\x80"), "Shared",
                                 QStringLiteral("Local"));
  // Entity Private with type CRM is the reverse of the usual pairing and shows that the type alone
  // is enough to shut a contact out.
  entities::Contact crm = person("3", "Anna", "Lead", "CRM", QStringLiteral("Private"));
  struct Row {
    const entities::Contact* contact;
    const char* query;
    bool restricted;
    bool matches;
  };
  const std::vector<Row> rows = {
      {&c, "ann", false, true},
      {&c, "SMI", false, true},
      {&c, "+44 20", false, true},
      {&c, "+1 555", false, false},  // only the first number
      {&c, "xyz", false, false},
      {&c, "ann", true, true},       // a Private contact of entity Local stays without CRM access
      {&crm, "ann", true, false},    // type CRM: out, whatever its entity says
      {&crm, "ann", false, true},
      {&odd, "%", false, true},      // every character is itself
      {&odd, "%_\\", false, true},
      {&odd, "_", false, true},
      {&odd, "o'b", false, true},
      {&odd, "\"q\"", false, true},
      {&odd, "a%", false, false},
      {&odd, "\u200F\u05D0", false, true},
      {&odd, "\xF0\x9F\x98\x80", false, true},
      {&odd, "\u200E", false, false},  // another direction mark is another character
      {&odd, "\u05D0\u05D1\u05D9", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    EXPECT_EQ(ContactBloc::matchesSearch(*r.contact, QString::fromUtf8(r.query), r.restricted), r.matches);
  }
  // Without names, numbers or type there is nothing to compare, and the rule must answer false
  // without reaching for a first number that is not there.
  entities::Contact bare;
  bare.id = QStringLiteral("4");
  EXPECT_FALSE(ContactBloc::matchesSearch(bare, QStringLiteral("a"), false));
}

// What a keystroke publishes from memory: the rule's hits among the loaded contacts, in
// the list's order (first name, then last name), short texts and long ones alike; pages
// that arrive after a search are found by the next one.
TEST_F(ContactBlocTest, SearchPublishesTheRulesHitsInTheListsOrder) {
  // Replaces the number made by person(). A given number is followed by a second one, "+4900000",
  // the same for all, so a query for "+4900" would hit several contacts if second numbers counted.
  auto with = [](entities::Contact c, std::optional<QString> number) {
    c.phoneNumbers = number ? QStringList{*number, QStringLiteral("+4900000")} : QStringList{};
    return c;
  };
  // The ids are out of name order both within and across the pages, so hits in arrival order would
  // fail. Contacts 1 and 6 start with letters beyond ASCII and sort after "straße" by code unit.
  repo->storedPages = {
      {with(person("1", "Ängela", "Smith", "Private", QStringLiteral("Local")), QStringLiteral("+4915100")),
       with(person("2", "Bob", "Angerer", "Shared", QStringLiteral("Local")), QStringLiteral("+1555")),
       with(person("3", "ANGELA", {}, "CRM"), std::nullopt),
       with(person("4", {}, {}, "Private"), std::nullopt)},
      {with(person("5", "Straße", "O'Neil", "Shared"), QStringLiteral("100%_\\")),
       with(person("6", "ångström", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81"), "Private"),
            QStringLiteral("ABC-123")),
       with(person("7", "Angela", "Zorn", "Private"), QStringLiteral("+4915199")),
       with(person("8", "angela", "Adams", "Private"), std::nullopt)},
  };
  make();
  bloc->add(LoadEvent{});
  settle();
  // Empty names sort first, missing ones last.
  ASSERT_EQ(ids(bloc->allContacts()), (QStringList{"4", "3", "8", "7", "2", "5", "1", "6"}));
  // Letters are folded in case but keep their accents: "ang" finds "ANGELA" but not "Ängela".
  // Contact 6 is missing under "a" because its "ABC-123" is a number and keeps its case, and "å"
  // is not "a".
  const struct {
    const char* query;
    bool restricted;
    QStringList expected;
  } cases[] = {
      {"a", false, {"3", "8", "7", "2", "5", "1"}},
      {"än", false, {"1"}},
      {"ang", false, {"3", "8", "7", "2"}},
      {"ANGELA", false, {"3", "8", "7"}},
      {"ange", true, {"8", "7", "2"}},     // the CRM contact is left out without CRM access
      {"änge", false, {"1"}},
      {"STRAßE", false, {"5"}},
      {"o'neil", false, {"5"}},
      {"+49151", false, {"7", "1"}},       // the first number, as typed
      {"+4900", false, {}},                // a second number never counts
      {"%_\\", false, {"5"}},              // every character is itself
      {"abc-", false, {}},                 // a number is not folded
      {"ABC-1", false, {"6"}},
      {"\xF0\x9F\x98\x81", false, {"6"}},
      {"ela smi", false, {}},              // a text never spans two fields
      {"zqx", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    restricted = c.restricted;
    published.clear();
    // The clock never moves in this loop, so no server search goes out and what is published comes
    // from memory alone.
    bloc->add(SearchEvent{QString::fromUtf8(c.query)});
    settle();
    EXPECT_EQ(lastPublished(), c.expected);
  }
  restricted = false;
  // A page the server gives while scrolling on in a search joins the loaded contacts
  // after the search read them: it is found among them, in its place in the order.
  bloc->add(SearchEvent{QStringLiteral("angel")});
  settle();
  // "Angelo" matches the running search and "Xavier" does not. Both join the loaded contacts, and
  // only the first is published.
  repo->searchPage = {with(person("9", "Angelo", {}, "Private"), std::nullopt),
                      with(person("10", "Xavier", {}, "Private"), std::nullopt)};
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(lastPublished(), (QStringList{"3", "8", "7", "9"}));
  published.clear();
  // "vie" occurs only in "Xavier", so this hit shows that a contact held back from the earlier
  // result was still loaded and can be found.
  bloc->add(SearchEvent{QStringLiteral("vie")});
  settle();
  EXPECT_EQ(lastPublished(), QStringList{"10"});
}

TEST_F(ContactBlocTest, UnfilteredPagingAsksForTheRestUpToFifty) {
  // 200 + 200 + 80 gives 480 loaded contacts. With a total of 500 the next page asks for min(50,
  // 500 - 480) = 20.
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
  // Sorted by name, "d9" would be last. Ending on "d19" shows that paging adds the page in arrival
  // order and does not move what is already on the screen.
  EXPECT_EQ(lastPublished().back(), "d19") << "the new page after what was shown";
  EXPECT_EQ(bloc->pageOffset(), 500);
  EXPECT_EQ(storage->getSyncOffset()->contactOffset(), 500);

  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_TRUE(repo->callsStartingWith("more").isEmpty()) << "500 of 500";

  // The total now leaves 500 contacts to fetch, so the sync still under way is the only reason for
  // asking nothing.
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

  // A page that brings an id already loaded: published once, the first of it kept.
  repo->countFails = false;
  repo->total = 600;
  // "d0" is already loaded and "e0" is new, so the list grows from 500 to 501 although the page
  // has two contacts.
  repo->morePage = {person("d0", "d0 again"), person("e0", "e0")};
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(lastPublished().size(), 501);
  EXPECT_EQ(lastPublished().count("d0"), 1);
  EXPECT_EQ(lastPublished().back(), "e0");
}

TEST_F(ContactBlocTest, FiltersAskTheServerWithTheSearchAndPageOnAndAreIgnoredDuringADeletion) {
  repo->storedPages = {people(3, "s")};
  repo->morePage = people(2, "f");
  make();
  // The search text is set before the filters and must travel with them: the request below carries
  // query=zz.
  bloc->add(SearchEvent{QStringLiteral("zz")});
  bloc->add(UpdateContactFilters{{"Shared"}, {"Lead"}, {{"u1", "Una"}}});
  settle();
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=0 limit=50 types=Shared entities=Lead users=u1 query=zz restricted=0"});
  EXPECT_TRUE(bloc->hasActiveFilters());
  // Filtered paging counts its own offset. The two contacts received make the next request start
  // at 2.
  EXPECT_EQ(bloc->filterPageOffset(), 2);
  EXPECT_FALSE(bloc->isLoading());
  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=2 limit=50 types=Shared entities=Lead users=u1 query=zz restricted=0"});

  // A failed filter request ends the wait with an empty list.
  repo->moreFails = true;
  // Waiting is checked before settling, because the failure arrives only with the stream's end.
  // That stream brings no list, so the bloc must end the wait and publish the empty list by
  // itself.
  bloc->add(UpdateContactFilters{{"CRM"}, {}, {}});
  EXPECT_TRUE(bloc->isLoading());
  settle();
  EXPECT_FALSE(bloc->isLoading());
  EXPECT_EQ(lastPublished(), QStringList{});

  bloc->add(UpdateContactFilters{});
  settle();
  EXPECT_FALSE(bloc->hasActiveFilters());
  EXPECT_EQ(lastPublished(), (QStringList{"s0", "s1", "s2"})) << "no filter: the cache again";

  // While a deletion runs the filters wait; afterwards they apply again.
  repo->moreFails = false;
  bloc->add(UpdateContactFilters{{"Shared"}, {}, {}});
  settle();
  // The deletion is made to fail so that only the way back to the filters is looked at. The delay
  // keeps it open while the next filter event comes in.
  repo->deleteThrows = true;
  repo->deleteDelay = std::chrono::milliseconds(1000);  // answered after the filter event below
  bloc->add(DeleteContactEvent{person("s0", "S")});
  ASSERT_EQ(bloc->state().kind, Kind::ContactDeleteInProgress);
  EXPECT_EQ(bloc->state().types, QStringList{"Shared"}) << "the deletion states carry the filters";
  // The deletion request has just been noted in the list. Without this clearing the check for no
  // calls would trip over it.
  repo->calls.clear();
  bloc->add(UpdateContactFilters{{"CRM"}, {}, {}});
  EXPECT_TRUE(repo->calls.isEmpty()) << "ignored outside ContactsInitial";
  clock.advance(repo->deleteDelay);
  settle();
  EXPECT_EQ(bloc->state().kind, Kind::ContactsInitial);
  // The CRM filter sent in the meantime was dropped and not kept for later: the state still has
  // the filter from before the deletion.
  EXPECT_EQ(bloc->state().types, QStringList{"Shared"});
  EXPECT_TRUE(bloc->hasActiveFilters());
  bloc->add(UpdateContactFilters{{"CRM"}, {}, {}});
  settle();
  // The calls were last cleared while the deletion was running, so a count of one also shows that
  // the ignored event was not sent afterwards.
  EXPECT_EQ(repo->callsStartingWith("more").size(), 1) << "Apply works at once after a deletion";
}

TEST_F(ContactBlocTest, ADeletionDuringActiveFiltersKeepsThem) {
  repo->morePage = people(2, "f", "Shared");
  make();
  bloc->add(UpdateContactFilters{{"Shared"}, {"Local"}, {{"u1", "Una"}}});
  settle();
  std::vector<ContactState> states;
  // Listening starts after the filter event has settled, so the three states recorded belong to
  // the deletion alone.
  bloc->listen(bloc.get(), [&](const ContactState& s) { states.push_back(s); });
  bloc->add(DeleteContactEvent{person("f0", "F")});
  settle();
  ASSERT_EQ(states.size(), 3u);
  // The deletion states are built from this state, so comparing whole states checks that types,
  // entities and users pass through all three steps.
  const ContactState filtered = ContactState::contactsInitial({"Shared"}, {"Local"}, {{"u1", "Una"}});
  EXPECT_EQ(states[0], ContactState::deleteInProgress(filtered));
  EXPECT_EQ(states[1], ContactState::deleteSuccess(filtered));
  EXPECT_EQ(states[2], filtered);
  EXPECT_TRUE(bloc->hasActiveFilters());
  EXPECT_EQ(lastPublished(), QStringList{"f1"});
}

TEST_F(ContactBlocTest, DeletionOutcomes) {
  // The contacts are put in both places: the scripted pages feed the list, and the real storage
  // shows whether the bloc also removes the contact from the file.
  storage->saveContacts({storage::toRContact(person("k1", "Kim")), storage::toRContact(person("k2", "Lee"))});
  repo->storedPages = {ContactList{person("k1", "Kim"), person("k2", "Lee")}};
  make();
  bloc->add(LoadEvent{});
  settle();
  std::vector<ContactState> states;
  bloc->listen(bloc.get(), [&](const ContactState& s) { states.push_back(s); });

  bloc->add(DeleteContactEvent{person("k1", "Kim")});
  settle();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].kind, Kind::ContactDeleteInProgress);
  EXPECT_EQ(states[1].kind, Kind::ContactDeleteSuccess);
  EXPECT_EQ(states[2].kind, Kind::ContactsInitial) << "usable again";
  EXPECT_EQ(lastPublished(), QStringList{"k2"});
  EXPECT_EQ(storage->getContacts().count(), 1);

  struct Row {
    const char* name;
    // The rows cover a failed Result with different messages, while a missing message stands for a
    // request that throws. Both ways end in the same state and may differ only in the text shown.
    std::optional<QString> message;  // none: the request itself fails
    QString shown;
  };
  // The text from the first brace on is tried as JSON, so "Error: " in front and the space behind
  // do no harm. If that gives no details, the whole message is shown, and an empty message falls
  // back to the fixed sentence.
  const std::vector<Row> rows = {
      {"a JSON object with details after some text",
       QStringLiteral("Error: {\"code\":1,\"details\":\"Contact is in use\"} "), QStringLiteral("Contact is in use")},
      {"no brace: the message itself", QStringLiteral("Not allowed"), QStringLiteral("Not allowed")},
      {"not JSON after the brace: the message itself", QStringLiteral("bad {details"), QStringLiteral("bad {details")},
      {"JSON without details: the message itself", QStringLiteral("{\"code\":1}"), QStringLiteral("{\"code\":1}")},
      {"an empty message", QString(), QStringLiteral("Contact could not be deleted.")},
      {"the request fails", std::nullopt, QStringLiteral("Contact could not be deleted.")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    states.clear();
    repo->deleteThrows = !r.message;
    // The failed Result is set in the throwing row too, but the throw comes first and it is never
    // returned.
    repo->deleteResult = Result<bool>::failure(r.message.value_or(QString()));
    bloc->add(DeleteContactEvent{person("k2", "Lee")});
    settle();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].kind, Kind::ContactDeleteFailed);
    EXPECT_EQ(states[1].details, r.shown);
    EXPECT_EQ(states[2].kind, Kind::ContactsInitial);
    // The earlier publications are not cleared, so this holds whether or not a failure publishes
    // the list again.
    EXPECT_EQ(lastPublished(), QStringList{"k2"}) << "the contact stays";
  }
  EXPECT_EQ(storage->getContacts().count(), 1);
}

TEST_F(ContactBlocTest, ALateServerAnswerIsNotPublishedOverANewerList) {
  // "ann" has three hits and goes on to the server, while "bo" has eight and is answered from
  // memory at once. The second row needs that difference to overtake the first search.
  repo->storedPages = {people(3, "ann"), people(8, "bo")};
  repo->searchPage = {person("srv", "ann server")};
  repo->searchDelay = std::chrono::milliseconds(3000);
  repo->morePage = people(2, "f");
  make();
  bloc->add(LoadEvent{});
  settle();

  struct Row {
    const char* name;
    std::function<void()> overtake;
  };
  const std::vector<Row> rows = {
      {"a load", [&] { bloc->add(LoadEvent{}); }},
      {"a search answered from memory", [&] { bloc->add(SearchEvent{QStringLiteral("bo")}); }},
      {"a cancelled search", [&] { bloc->add(SearchCancelEvent{}); }},
      {"filters", [&] { bloc->add(UpdateContactFilters{{"Shared"}, {}, {}}); }},
      {"a cleared cache", [&] { bloc->add(ClearCacheAndLoadEvent{}); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The row before may have left filters or a cancelled search behind, so every row starts again
    // from the stored list without a filter.
    bloc->add(UpdateContactFilters{});  // back to the stored list without a filter
    bloc->add(LoadEvent{});
    settle();
    bloc->add(SearchEvent{QStringLiteral("ann")});
    // Only the pause is passed here. The request goes out now and its answer is due 3000 ms later,
    // which leaves room for the overtaking event.
    clock.advance(ContactBloc::kSearchDebounce);  // the server is asked and takes 3 s
    settle();
    ASSERT_EQ(repo->callsStartingWith("search ann").size(), 1);
    repo->calls.clear();
    r.overtake();
    settle();
    // Cleared after the overtaking event has settled, so the loop below looks only at what is
    // published when the late answer arrives.
    published.clear();
    clock.advance(std::chrono::milliseconds(3000));
    settle();
    for (const QStringList& l : published) EXPECT_FALSE(l.contains("srv")) << "the answer came for an older list";
    EXPECT_FALSE(bloc->isLoading());
  }
  // Unovertaken, the same answer is shown.
  bloc->add(LoadEvent{});
  settle();
  // The same search without an event in between is the counter-check: it proves that the scripted
  // answer does arrive and would have been seen in the rows.
  bloc->add(SearchEvent{QStringLiteral("ann")});
  clock.advance(ContactBloc::kSearchDebounce);
  settle();
  clock.advance(std::chrono::milliseconds(3000));
  settle();
  EXPECT_TRUE(lastPublished().contains("srv"));
  EXPECT_FALSE(bloc->isLoading());
}

TEST_F(ContactBlocTest, ALoadSendsTheNextPageToUnfilteredPaging) {
  repo->storedPages = {people(3, "s")};
  repo->morePage = people(2, "f");
  repo->total = 10;
  make();
  bloc->add(UpdateContactFilters{{"Shared"}, {}, {}});
  settle();
  ASSERT_EQ(bloc->filterPageOffset(), 2);
  // The tab's "Reset filters".
  bloc->add(LoadEvent{});
  settle();
  EXPECT_EQ(bloc->filterPageOffset(), 0);
  EXPECT_EQ(bloc->searchQueryPageOffset(), 0);
  repo->calls.clear();
  bloc->add(LoadMoreEvent{});
  settle();
  // The offset is the number of loaded contacts, 3, and the limit is what remains of the total, 10
  // - 3 = 7. An offset left over from the filter would have skipped or repeated contacts.
  EXPECT_EQ(repo->callsStartingWith("more"),
            QStringList{"more offset=3 limit=7 types= entities= users= query=<none> restricted=0"});
}

TEST_F(ContactBlocTest, AFailedServerSearchEndsTheWait) {
  repo->storedPages = {people(2, "ann")};
  repo->searchThrows = true;
  make();
  bloc->add(LoadEvent{});
  settle();
  bloc->add(SearchEvent{QStringLiteral("ann")});
  ASSERT_TRUE(bloc->isLoading());
  // The throw reaches the bloc once the pause is over. It must not clear the list first, or the
  // two hits from memory would be lost with nothing to replace them.
  clock.advance(ContactBloc::kSearchDebounce);
  settle();
  EXPECT_FALSE(bloc->isLoading());
  EXPECT_EQ(lastPublished(), (QStringList{"ann0", "ann1"})) << "the memory's hits stay";
}

TEST_F(ContactBlocTest, AllContactsSortsByFirstThenLastNameAndDropsLaterDuplicates) {
  make();
  // Scripting after make() works because the bloc holds the same repository object and the pages
  // are read when the load asks for them.
  repo->storedPages = {ContactList{person("1", " bea", "Zed"), person("2", "Al", "Young"), person("3", "bea", "Adams"),
                                   person("2", "Al", "Young"), person("4", QString(), "Nobody")}};
  // The name must be missing and not merely empty, since an empty one would put contact 4 first.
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
  const ContactList everything = mixedNames(60);
  // The pages hold 1, 16, 1 and 42 contacts, so a merge into a very short list, of a single
  // contact, and of a page longer than the list are all covered. Ids repeat from index 47 on, in
  // the last page, where a newcomer can take the place of a contact already kept.
  repo->storedPages = {ContactList(everything.begin(), everything.begin() + 1),
                       ContactList(everything.begin() + 1, everything.begin() + 17),
                       ContactList(everything.begin() + 17, everything.begin() + 18),
                       ContactList(everything.begin() + 18, everything.end())};
  bloc->add(LoadEvent{});
  settle();
  const QStringList expectedIds = sortedIds(everything);
  EXPECT_EQ(ids(bloc->allContacts()), expectedIds);
  EXPECT_EQ(lastPublished(), expectedIds) << "what was published last";
  // All 60 contacts stay loaded although only 47 ids differ, since duplicates are dropped on
  // reading and not on loading.
  EXPECT_EQ(bloc->loadedContacts().size(), everything.size());
}

// A large list: every hit of a search comes once, in the list's order; pages merged in
// place keep the list in order.
TEST_F(ContactBlocTest, ASearchOverThousandsOfContactsGivesEveryHitOnceInTheListsOrder) {
  ContactList first, second;
  // 7919 shares no factor with 9000, so i * 7919 % 9000 meets each number from 0 to 8999 exactly
  // once and no id repeats.
  for (int i = 0; i < 9000; ++i) {
    // Arrival order is not name order, and pages interleave.
    const int n = (i * 7919) % 9000;
    // The number is padded to five digits so that text order equals number order: "Ann 00002"
    // comes before "Ann 00010". Without the padding the expected lists below would be wrong.
    entities::Contact c = person(QStringLiteral("c%1").arg(n), (n % 3 ? QStringLiteral("Ann %1") : QStringLiteral("Bob %1")).arg(n, 5, 10, QChar(u'0')));
    (i % 2 ? second : first).push_back(c);
  }
  repo->storedPages = {first, second};
  make();
  bloc->add(LoadEvent{});
  settle();
  QStringList expectedAll, expectedHits;
  // "Ann" sorts before "Bob", and within a name the padded numbers rise. Of 9000 numbers 3000 are
  // divisible by three and become Bob, which leaves 6000 hits.
  for (const QString& who : {QStringLiteral("Ann"), QStringLiteral("Bob")})
    for (int n = 0; n < 9000; ++n)
      if ((n % 3 != 0) == (who == QStringLiteral("Ann"))) {
        expectedAll << QStringLiteral("c%1").arg(n);
        if (who == QStringLiteral("Ann")) expectedHits << QStringLiteral("c%1").arg(n);
      }
  ASSERT_EQ(ids(bloc->allContacts()), expectedAll);
  published.clear();
  bloc->add(SearchEvent{QStringLiteral("ann")});
  settle();
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().size(), 6000);
  EXPECT_EQ(published.back(), expectedHits);
}

// The published hits are the loaded contacts themselves, shared, not copies; and a list
// once published (the whole list or a search's hits) stays as it was (the same contacts, in the same order, with the same
// fields) while the holder's own list changes under it: a sync page merged in ahead of
// it, a hit deleted, the list reloaded with an edited contact, a search page loaded on.
TEST_F(ContactBlocTest, APublishedListKeepsItsContactsWhileTheLoadedOnesChange) {
  ContactList stored = people(12, "ann");
  for (const entities::Contact& c : people(4, "bob")) stored.push_back(c);
  repo->storedPages = {stored};
  // Only the contact to be deleted is put into the real storage, as the list itself comes from the
  // scripted pages.
  storage->saveContacts({storage::toRContact(stored[0])});
  make();
  SharedContactList last;
  QObject::connect(&bloc->contactStream(), &ContactListController::contacts, bloc.get(),
                   [&](const SharedContactList& l) { last = l; });
  // Id and first name together show a change of order, of members or of the one field the steps
  // edit. Comparing ids alone would miss the edited name.
  auto fields = [](const SharedContactList& l) {
    QStringList out;
    for (const entities::Contact& c : l) out << c.id + u':' + c.firstName.value_or(QString());
    return out.join(u',');
  };
  bloc->add(LoadEvent{});
  settle();
  // Holding this handle beside the bloc is the point of the test: from here on the bloc may not
  // change the contacts it leads to.
  const SharedContactList whole = last;  // the loaded list itself, as published
  const QString wholeShown = fields(whole);
  ASSERT_EQ(whole.size(), 16u);
  bloc->add(SearchEvent{QStringLiteral("ann")});
  settle();
  const SharedContactList held = last;
  const QString shown = fields(held);
  ASSERT_EQ(held.size(), 12u);
  const SharedContactList& loaded = bloc->allContacts();
  for (size_t k = 0; k < held.size(); ++k) {
    const auto same = std::find_if(loaded.begin(), loaded.end(), [&](const entities::Contact& c) { return c.id == held[k].id; });
    ASSERT_NE(same, loaded.end());
    // The addresses are compared, not the values, since a copied contact would be equal in all its
    // fields.
    EXPECT_EQ(&*same, &held[k]) << "hit " << k << " is a copy of the loaded contact";
  }

  struct Step {
    const char* name;
    std::function<void()> run;
    QString expectedInList;  // in the holder's list afterwards
  };
  // The steps build on one another and their order matters: the reload leaves out the contact that
  // the step before it deleted.
  const std::vector<Step> steps = {
      {"a sync page sorted in ahead of the hits",
       [&] {
         repo->fullSyncPages = {ContactList{person("aaron", "Aaron"), person("anna", "Anna")}, ContactList{}};
         bloc->add(StartSyncEvent{});
       },
       QStringLiteral("aaron")},
      {"a hit deleted", [&] { bloc->add(DeleteContactEvent{stored[0]}); }, QStringLiteral("ann1")},
      {"the list reloaded with an edited contact",
       [&] {
         ContactList edited(stored.begin() + 1, stored.end());  // without the deleted one
         // The edited contact is ann1. Renamed to "Zed" it no longer matches the search, yet the
         // held hits must still list it as "ann1".
         edited[0].firstName = QStringLiteral("Zed");
         repo->storedPages = {edited};
         bloc->add(LoadEvent{});
       },
       QStringLiteral("ann1")},
      {"a search page loaded on",
       [&] {
         bloc->add(SearchEvent{QStringLiteral("ann")});
         repo->searchPage = {person("ann-srv", "Ann server")};
         bloc->add(LoadMoreEvent{});
       },
       QStringLiteral("ann-srv")},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    settle();
    // Checks that the step really reached the bloc's list. Otherwise the held lists would stay
    // unchanged for the wrong reason.
    EXPECT_TRUE(ids(bloc->allContacts()).contains(step.expectedInList)) << ids(bloc->allContacts()).join(u',').toStdString();
    EXPECT_EQ(fields(held), shown);
    EXPECT_EQ(fields(whole), wholeShown);
  }
  EXPECT_FALSE(ids(bloc->allContacts()).contains(QStringLiteral("ann0"))) << "deleted";
}

// The sync's pages are put in order away from the event loop: a delivery returns before
// the page is merged or published. Pages delivered back to back are each published once,
// in the order they came, each list one stable sort of everything delivered so far; the
// loop reading the list in order meanwhile (a search, a share) sees every page delivered;
// nothing is published after a close.
TEST_F(ContactBlocTest, SyncPagesArePreparedAwayFromTheDeliveryAndPublishedInTheirOrder) {
  enum class Meanwhile { Nothing, ReadInOrder, Close };
  struct Row {
    const char* name;
    Meanwhile afterSecondPage;
  };
  const std::vector<Row> rows = {
      {"three pages back to back", Meanwhile::Nothing},
      {"the list read in order after the second page", Meanwhile::ReadInOrder},
      {"closed after the second page", Meanwhile::Close},
  };
  const ContactList everything = mixedNames(60);
  // Pages of 25, 1 and 34 contacts. The short one in the middle could overtake the first if each
  // were published as soon as its sorting ended.
  const std::vector<ContactList> pages = {ContactList(everything.begin(), everything.begin() + 25),
                                          ContactList(everything.begin() + 25, everything.begin() + 26),
                                          ContactList(everything.begin() + 26, everything.end())};
  // Joins the pages from the first up to the given one and sorts them in one go, which is the list
  // expected after that page is published.
  auto upTo = [&](size_t page) {
    ContactList out;
    for (size_t i = 0; i <= page; ++i) out.insert(out.end(), pages[i].begin(), pages[i].end());
    return sortedIds(out);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    repo = std::make_shared<ScriptedRepository>();
    repo->holdSync = true;
    published.clear();
    make();
    bloc->add(StartSyncEvent{});
    settle();
    // A null pointer here means that the sync never opened its stream, and the deliveries below
    // would dereference it.
    ASSERT_TRUE(repo->heldSync);
    repo->heldSync->deliver(pages[0]);
    // Nothing has run the event loop since the delivery, so a list published by now could only
    // come from inside deliver().
    EXPECT_TRUE(published.empty()) << "the page was put in order during its delivery";
    EXPECT_TRUE(bloc->loadedContacts().empty()) << "the page was merged during its delivery";
    repo->heldSync->deliver(pages[1]);
    std::vector<QStringList> expected = {upTo(0), upTo(1)};
    if (r.afterSecondPage == Meanwhile::ReadInOrder) {
      // No settling comes before this read. allContacts() has to finish the two waiting pages
      // itself and publish them on the way, and their background results must not publish them a
      // second time later.
      EXPECT_EQ(ids(bloc->allContacts()), upTo(1));
      EXPECT_EQ(published, expected) << "the pages before the read, each published once";
    }
    if (r.afterSecondPage == Meanwhile::Close) {
      bloc->close();
      // The two pages delivered before the close were still waiting to be published, so they must
      // be dropped as well, not only the third.
      expected.clear();
    } else {
      expected.push_back(upTo(2));
    }
    repo->heldSync->deliver(pages[2]);
    settle();
    EXPECT_EQ(published, expected);
    if (r.afterSecondPage != Meanwhile::Close) {
      EXPECT_EQ(ids(bloc->allContacts()), upTo(2));
      EXPECT_EQ(bloc->loadedContacts().size(), everything.size());
    }
    repo->heldSync.reset();
    bloc.reset();
  }
}

TEST_F(ContactBlocTest, CloseStopsTheTimerTheStreamsAndPublishing) {
  repo->fullSyncPages = {people(2, "a")};
  make();
  bloc->add(StartSyncEvent{});
  // Closed straight after the start, with the sync's page not yet settled, so that both a
  // publication under way and the timer's later ticks have to be stopped.
  bloc->close();
  settle();
  clock.advance(ContactBloc::kPeriodicInterval * 2);
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(repo->callsStartingWith("periodic").isEmpty());
}

}  // namespace
}  // namespace contacts
