// Stored contacts through a real contacts file: JSON forms, replacement on save,
// deletion and cache clearing with their parts, and the local search.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include "../utils/qstring_printer.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "app_storage_fixture.h"
#include "core/time/virtual_clock.h"

using namespace app_storage;
using namespace storage_test;
using object_db::Case;
using object_db::Filter;

namespace {

// Gives each contact exactly one phone record and one address record, so the number of part
// records should equal the number of contacts, and any orphan or loss shows in the counts.
RContact contact(const QString& id, std::optional<QString> first, std::optional<QString> last = std::nullopt,
                 std::vector<QString> numbers = {}, std::optional<QString> type = QStringLiteral("Private")) {
  RContact::Fields f;
  f.firstName = first;
  f.lastName = last;
  f.phoneNumbers = numbers;
  f.type = type;
  // As the service keeps them: its own contacts have the entity "Local", a CRM one its CRM's.
  f.entity = type == QStringLiteral("CRM") ? QStringLiteral("Contact") : QStringLiteral("Local");
  RNonCrmPhonesTypes::Fields phone;
  // A contact without numbers still gets a phone record, holding the text "none". The search tests
  // rely on contact "4" not being found in spite of it.
  phone.number = numbers.empty() ? QStringLiteral("none") : numbers.front();
  f.phones = {RNonCrmPhonesTypes(phone)};
  RNonCrmAddressType::Fields a;
  a.city = QStringLiteral("Köln");
  f.address = RNonCrmAddressType(a);
  return RContact(id, f);
}

class ContactRecordsTest : public StorageTest {
 protected:
  void SetUp() override { s = start(); }
  qint64 count(const char* cls) { return s->contactsRealm().all(QString::fromLatin1(cls)).count(); }
  // Returns the ids in result order; the default arguments list everything.
  QStringList ids(const ContactSearchResults& r, qint64 skip = 0, qint64 take = -1) {
    QStringList out;
    for (const auto& c : r.list(skip, take)) out << c.id();
    return out;
  }
  std::unique_ptr<AppStorage> s;
};

TEST(ContactRecordForms, JsonKeysAndTimes) {
  // A contact with only an id still writes its three lists as empty arrays and updatedAt as null.
  // Other unset fields leave no key.
  EXPECT_EQ(RContact(QStringLiteral("x")).toJson().dump(),
            R"({"id":"x","phoneNumbers":[],"emails":[],"updatedAt":null,"phones":[]})");
  RContact::Fields f;
  // The last two arguments are 6 milliseconds and 7 microseconds, which the JSON writes together
  // as .006007.
  f.lastSyncDate = core::DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7);
  f.teamId = QStringLiteral("t");
  RNonCrmPhonesTypes::Fields p;
  p.dialCountryCode = 49;
  // A phone with nothing set keeps its place in the list as {}, and so does the empty address.
  f.phones = {RNonCrmPhonesTypes(p), RNonCrmPhonesTypes()};
  f.address = RNonCrmAddressType();
  EXPECT_EQ(RContact(QStringLiteral("x"), f).toJson().dump(),
            R"({"id":"x","phoneNumbers":[],"emails":[],"updatedAt":null,"lastSyncDate":"2024-01-02T03:04:05.006007Z",)"
            R"("phones":[{"dialCountryCode":49},{}],"address":{},"teamId":"t"})");
  EXPECT_THROW(RContact::fromEJson(Json::parse(R"({"firstName": "A"})")), object_db::Error);
  EXPECT_TRUE(RContact::fromEJson(Json::parse(R"({"id": "A"})")).phones().empty());
}

// Storage keeps milliseconds only: .123456 seconds comes back as .123. The expected value is
// worked out from the epoch, so the test holds in any local time zone.
TEST_F(ContactRecordsTest, StoredTimesComeBackInUtcCutToMilliseconds) {
  RContact::Fields f;
  f.updatedAt = core::DateTime::local(2024, 7, 1, 12, 0, 0, 123, 456);
  // A contact whose first name is this text must be reported as deleted once it has been read
  // back.
  f.firstName = QStringLiteral("*** deleted");
  s->saveContacts({RContact(QStringLiteral("c"), f)});
  const entities::Contact back = s->getContacts().first().toContact();
  EXPECT_EQ(back.updatedAt, core::DateTime::fromMicrosecondsSinceEpoch(f.updatedAt->microsecondsSinceEpoch() - 456, true));
  EXPECT_TRUE(back.isDeleted());
  // An empty phone list returns as a list that is present but empty, while an address that was
  // never set returns as missing.
  EXPECT_TRUE(back.phones && back.phones->empty());
  EXPECT_FALSE(back.address);
}

TEST_F(ContactRecordsTest, SavingReplacesByIdAndDeletingTakesThePartsAlong) {
  s->saveContacts({contact("a", "Ann"), contact("b", "Bob"), contact("it's 100%_\\ü", "Quote")});
  // The same id twice in one call: the later entry wins, so "Anne" remains and "Anna" does not.
  s->saveContacts({contact("a", "Anna"), contact("a", "Anne")});
  EXPECT_EQ(s->getContacts().count(), 3);
  // Five contacts were saved in all, each with a phone record, but the parts of replaced contacts
  // must go with them, leaving one per stored contact.
  EXPECT_EQ(count("RNonCrmPhonesTypes"), 3);
  EXPECT_EQ(count("RNonCrmAddressType"), 3);
  // The replaced contact is still first in the list, so saving again doesn't move it to the end.
  EXPECT_EQ(s->getContacts().first().firstName(), QStringLiteral("Anne"));

  const quint64 before = s->contactsRealm().changeCount(u"RContact");
  // A mere beginning of a stored id, and then a bare percent sign: neither may match, since ids
  // are compared whole and without wildcards.
  s->deleteContactById(RContact(QStringLiteral("it's 100%")));
  s->deleteContactById(RContact(QStringLiteral("%")));
  EXPECT_EQ(s->contactsRealm().changeCount(u"RContact"), before);  // no transaction for no match
  EXPECT_EQ(s->getContacts().count(), 3);

  // The full id, with quote, percent sign, underscore, backslash and umlaut, does match, and the
  // contact's phone and address go with it.
  s->deleteContactById(RContact(QStringLiteral("it's 100%_\\ü")));
  EXPECT_EQ(s->getContacts().count(), 2);
  EXPECT_EQ(count("RNonCrmPhonesTypes"), 2);
  EXPECT_EQ(count("RNonCrmAddressType"), 2);
}

TEST_F(ContactRecordsTest, ClearingTheCacheResetsTheOffsetAndDeletesContactsWithTheirParts) {
  // Starts from an offset other than 0, so that the reset can be seen.
  s->saveSyncOffset(RSyncOffset(QStringLiteral("x"), 200, core::DateTime::utc(2024, 5, 1)));
  s->saveContacts({contact("a", "Ann"), contact("b", "Bob")});
  auto task = s->clearContactsFromCache();
  EXPECT_EQ(s->getContacts().count(), 2);  // not before a later turn of the event loop
  // Waiting on the task lets the event loop run, and the deletion happens there.
  awaitTask(std::move(task));
  EXPECT_EQ(s->getContacts().count(), 0);
  EXPECT_EQ(count("RNonCrmPhonesTypes"), 0);
  EXPECT_EQ(count("RNonCrmAddressType"), 0);
  EXPECT_EQ(s->getSyncOffset()->contactOffset(), 0);
  // Only the offset goes back to 0; the time of the last sync must survive the clearing.
  EXPECT_EQ(s->getSyncOffset()->contactLastSync(), core::DateTime::utc(2024, 5, 1));
}

// Clearing resets the offset as well as deleting contacts, so a missing offset record must not
// stop the deletion. Resetting must not create such a record either.
TEST_F(ContactRecordsTest, ClearingWithoutASyncOffsetRecordStillDeletesTheContacts) {
  s->syncOffsetRealm().write([&] { s->syncOffsetRealm().deleteAll(u"RSyncOffset"); });
  s->saveContacts({contact("a", "Ann")});
  s->resetContactOffset();
  EXPECT_FALSE(s->getSyncOffset());
  awaitTask(s->clearContactsFromCache());
  EXPECT_EQ(s->getContacts().count(), 0);
}

// Runs one set of contacts through a table of searches, then checks name matching against the
// store's own filter, and last the paging and liveness of results. Expected ids stand in the order
// the contacts were saved.
TEST_F(ContactRecordsTest, SearchFollowsTheContactListsRule) {
  // The contacts differ on purpose: "Ängela" against "ANGELA" separates case from accents, "2" has
  // a second number that must not be found, and "6" has no type.
  s->saveContacts({contact("1", "Ängela", "Smith", {"+4915100"}), contact("2", "Bob", "Angerer", {"+1555", "+4915100"}),
                   contact("3", "ANGELA", {}, {}, QStringLiteral("CRM")), contact("4", {}, {}, {}),
                   contact("5", "Straße", "O'Neil", {"100%_\\"}, QStringLiteral("Shared")),
                   contact("6", "ångström", {}, {}, std::nullopt)});
  // Case is folded but accents are not: "ÄNGE" finds "Ängela", while "ange" finds "Angerer" and
  // "ANGELA" but not her.
  const struct {
    const char* text;
    bool privateAndSharedOnly;
    QStringList expected;
  } cases[] = {
      {"ä", false, {"1"}},
      {"än", false, {"1"}},
      {"änge", false, {"1"}},
      {"ÄNGE", false, {"1"}},
      {"ange", false, {"2", "3"}},
      {"ange", true, {"2"}},             // the CRM contact is left out; a Private one of entity Local stays
      {"angela", true, {}},
      {"STRAßE", false, {"5"}},          // the store's folding, as its case-insensitive filter
      {"o'neil", false, {"5"}},
      {"+49151", false, {"1"}},          // only the first number counts
      {"%_\\", false, {"5"}},            // taken literally
      {"%", false, {"5"}},
      {"Å", false, {"6"}},
      {"Å", true, {}},                   // no type: neither private nor shared
      {"ela smi", false, {}},            // never across two fields
      {"ÅNGSTR", false, {"6"}},
      {"zqx", false, {}},
      {"", false, {"1", "2", "3", "5", "6"}},  // a contact without names and numbers never matches
      {"x", false, {}},
  };
  for (const auto& c : cases) {
    const auto r = s->searchContacts(QString::fromUtf8(c.text), c.privateAndSharedOnly);
    EXPECT_EQ(ids(r), c.expected) << c.text;
    // count() is checked apart from the listing, as the two could disagree.
    EXPECT_EQ(r.count(), c.expected.size()) << c.text;
  }
  // Name hits equal the store's folding filter's.
  for (const char* text : {"ä", "ÄNGE", "straße", "STRASSE", "ånG", "o'N", "b", "'"}) {
    const QString t = QString::fromUtf8(text);
    const auto folded = s->getContacts().where(Filter::contains(QStringLiteral("firstName"), t, Case::Insensitive) ||
                                               Filter::contains(QStringLiteral("lastName"), t, Case::Insensitive));
    QStringList expected;
    for (const auto& c : folded.list()) expected << c.id();
    EXPECT_EQ(ids(s->searchContacts(t, false)), expected) << text;
  }
  // A live result: paging, and later writes show.
  const auto all = s->searchContacts(QStringLiteral(""), false);
  // Skips "1" and takes two from 1, 2, 3, 5, 6.
  EXPECT_EQ(ids(all, 1, 2), (QStringList{"2", "3"}));
  s->saveContacts({contact("7", "Angus")});
  s->deleteContactById(RContact(QStringLiteral("1")));
  EXPECT_EQ(ids(s->searchContacts(QStringLiteral("ang"), false)), (QStringList{"2", "3", "7"}));
  // The result obtained before the writes now counts one contact more and one fewer: 5 + 1 - 1 =
  // 5.
  EXPECT_EQ(all.count(), 5);
}

}  // namespace

namespace {

// The index is built away from the event loop when asked to be prepared, and again after
// every change of the contacts, without a keystroke having to build it.
TEST_F(ContactRecordsTest, TheSearchIndexIsPreparedOnAWorkerAndKeptCurrent) {
  s->saveContacts({contact("1", "Angela"), contact("2", "Angus", {}, {}, QStringLiteral("CRM"))});
  // The index gets a shared pointer to the realm, taken from the realm itself. Building it is not
  // enough: it isn't current until prepare() has finished.
  auto index = std::make_shared<ContactSearchIndex>(s->contactsRealm().shared_from_this());
  EXPECT_FALSE(index->current());
  QCoro::waitFor(index->prepare());
  ASSERT_TRUE(index->current());
  EXPECT_EQ(index->match(QStringLiteral("ANG"), false).size(), 2u);
  // Both names start with "ang", but the CRM contact drops out once only private and shared ones
  // are wanted.
  EXPECT_EQ(index->match(QStringLiteral("ang"), true).size(), 1u);

  s->saveContacts({contact("3", "Angelo")});
  // The write makes the index out of date at once, before any event has been processed.
  EXPECT_FALSE(index->current());
  // Nothing here calls prepare() again. The loop only processes events, so the rebuild has to
  // start by itself; the limit of 10 seconds keeps a failure from hanging the run.
  QElapsedTimer t;
  t.start();
  while (!index->current() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(index->current()) << "not rebuilt after the change";
  // Angela and the newly saved Angelo match, Angus doesn't, so the rebuilt index holds old and new
  // contacts alike.
  EXPECT_EQ(index->match(QStringLiteral("angel"), false).size(), 2u);
}

}  // namespace
