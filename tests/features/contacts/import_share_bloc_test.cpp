// The import page's and the sharing page's state holders, the import's request and the
// outcomes of the import: a store fake stands for the computer's contacts and a remote
// fake for answers the test server does not give (nothing reported, two validation
// errors); the real answers are in integration/import_share_appsync_test.cpp.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../../utils/qstring_printer.h"
#include "features/contacts/presentation/bloc/choose_contact_bloc.h"
#include "features/contacts/presentation/bloc/import_contacts_bloc.h"
#include "features/contacts/presentation/bloc/share_contacts_bloc.h"

namespace contacts {
namespace {

using contacts_store::StoreContact;

// The display name is trimmed because either name may be empty: "Bea" without a family name gives
// "Bea", and two empty names give empty text.
StoreContact person(const char* id, const char* given, const char* family, std::vector<contacts_store::StorePhone> phones = {}) {
  StoreContact c;
  c.id = QString::fromLatin1(id);
  c.givenName = QString::fromUtf8(given);
  c.familyName = QString::fromUtf8(family);
  c.displayName = (c.givenName + QLatin1Char(' ') + c.familyName).trimmed();
  c.phones = std::move(phones);
  return c;
}

class FakeStore : public contacts_store::ContactsStore {
 public:
  std::vector<StoreContact> contacts;
  std::optional<QString> error;
  // Because of the co_return this is a coroutine, so the throw is held in the returned task and
  // reaches the caller when it awaits, as a failed read would.
  QCoro::Task<contacts_store::StoreRead> readAll() override {
    if (error) throw contacts_store::StoreError(error->toStdString());
    // The 2 is the number of skipped cards, which the load test expects to find again in
    // skippedCards().
    co_return contacts_store::StoreRead{contacts, 2};
  }
};

// Runs the event loop a few times, since handling one event may queue another that only a later
// pass picks up. The count is fixed, so a request that never finishes fails an expectation instead
// of hanging the test.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QStringList idsOf(const std::vector<StoreContact>& list) {
  QStringList out;
  for (const auto& c : list) out << c.id;
  return out;
}

struct ImportPage : ::testing::Test {
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  // The contacts cover the cases of the list: a lower-case name, no names at all, only a given
  // name, only a family name, and a name that begins with a digit. The numbers keep their
  // separators for the search test.
  void SetUp() override {
    store->contacts = {person("1", "Ada", "Lovelace", {{"+1 (555) 010-0100", "mobile"}}),
                       person("2", "alan", "Turing", {{"020 7946 0958", "home"}}), person("3", "", "", {{"+15550199", "mobile"}}),
                       person("4", "Bea", "", {}), person("5", "", "Zed", {}), person("6", "9", "Nine")};
  }
};

TEST_F(ImportPage, LoadOffersNamedContactsAndIndexesTheirInitials) {
  ImportContactsBloc bloc(store);
  bloc.add(import_contact::LoadContactsEvent{});
  drain();
  ASSERT_TRUE(std::holds_alternative<ImportContactLoadedState>(bloc.state()));
  EXPECT_EQ(idsOf(contactsOf(bloc.state())), (QStringList{"1", "2", "4", "5", "6"})) << "a contact without names is not offered";
  // Positions count within the offered list 1, 2, 4, 5, 6 and not within the store. Ada and alan
  // share A at 0, Bea is at 2, Zed at 3 through the family name, and 9 at 4.
  const std::map<QString, int> expected = {{"A", 0}, {"B", 2}, {"Z", 3}, {"9", 4}};
  EXPECT_EQ(bloc.letterIndexMap(), expected) << "the first position of each upper-cased initial";
  EXPECT_EQ(bloc.skippedCards(), 2);
}

TEST_F(ImportPage, AStoreThatCannotBeReadIsAnErrorWithAnEmptyList) {
  store->error = QStringLiteral("The chosen file is not a vCard file.");
  ImportContactsBloc bloc(store);
  bloc.add(import_contact::LoadContactsEvent{});
  drain();
  // This points into the state held by the bloc, so no further event may be added while it is in
  // use.
  const auto* error = std::get_if<ImportContactErrorState>(&bloc.state());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, QStringLiteral("The chosen file is not a vCard file."));
  EXPECT_TRUE(error->contacts.empty());
}

TEST_F(ImportPage, SearchMatchesNamesAnyCaseAndRawNumbers) {
  ImportContactsBloc bloc(store);
  bloc.add(import_contact::LoadContactsEvent{});
  drain();
  // Numbers are matched as stored, separators included: "(555) 010" is part of "+1 (555)
  // 010-0100", but "5550100" is not. The empty query brings back the whole list.
  const struct {
    const char* query;
    QStringList expected;
  } cases[] = {
      {"AL", {"2"}},  {"love", {"1"}}, {"(555) 010", {"1"}}, {"5550100", {}},  // other separators do not match
      {"7946", {"2"}}, {"", {"1", "2", "4", "5", "6"}}, {"nobody", {}},
  };
  for (const auto& c : cases) {
    // Each search starts from all loaded contacts and not from the last result, otherwise "love"
    // would find nothing after "AL". The state is read without a drain, so the search has to be
    // done by the time add() returns.
    bloc.add(import_contact::SearchContactsEvent{QString::fromLatin1(c.query)});
    EXPECT_EQ(idsOf(contactsOf(bloc.state())), c.expected) << c.query;
  }
}

TEST_F(ImportPage, SelectionKeepsTheOrderOfSelectionAndDeselectionRemoves) {
  ImportContactsBloc bloc(store);
  bloc.add(import_contact::LoadContactsEvent{});
  drain();
  // A copy of the shown contacts is taken because every selection event carries the list to show
  // again and the bloc's state changes with each one.
  const auto shown = contactsOf(bloc.state());
  std::vector<int> kinds;
  QObject ctx;
  // Listening starts after the load, so only the taps are recorded: three selections and one
  // removal, with two states each, make eight entries.
  bloc.listen(&ctx, [&](const ImportContactsState& s) { kinds.push_back(int(s.index())); });
  for (const char* id : {"5", "1", "2"}) bloc.add(import_contact::SelectSingleContactEvent{shown, QString::fromLatin1(id)});
  bloc.add(import_contact::RemoveSingleContactEvent{shown, QStringLiteral("1")});
  // The taps came as 5, 1, 2. Taking 1 away leaves 5, 2, which is neither the list's order nor
  // sorted.
  EXPECT_EQ(bloc.selectedContactIds(), (QStringList{"5", "2"}));
  EXPECT_EQ(idsOf(bloc.selectedContacts()), (QStringList{"5", "2"}));
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1})) << "loading then loaded for every tap";
}

// The request the import-type sheet sends.
TEST(ImportRequest, PhonesCountryAndTheOtherKeys) {
  // The labels decide which phones are used. "main" becomes the primary phone although "work"
  // comes first with the same number, the empty mobile gives no entry, and of the two labelled
  // "other" only the first is taken.
  StoreContact c = person("x", "Jo", "Doe",
                          {{"+44 20 7946 0958", "work"}, {"+442079460958", "main"}, {"", "mobile"}, {"07700 900123", "other"},
                           {"+1 555 0100", "other"}});
  // The first organisation has only a name and the second only a department, so the two values
  // have to be looked for separately.
  c.organisations = {{"Acme", ""}, {"", "Sales"}};
  // An empty address at the front of the list is passed over for the first one with text.
  c.emails = {"", "jo@example.com"};
  // The home address wins although the work address comes first. Its second member becomes
  // address1 and its third address2, and the comma in "Home, Town" does not split it.
  c.addresses = {{"work", "Office", "1 Work St", "Leeds", "LS1"}, {"home", "Home, Town", "2 Home Rd", "York", "YO1"}};
  const auto inputs = importInputs({c, person("y", "No", "Phones", {{"+15550100", "home"}, {"+15550101", "work"}})},
                                   EContactImportType::eShareWithOrg);
  ASSERT_EQ(inputs.size(), 2u);
  const Json& j = inputs[0].toJson();
  EXPECT_EQ(j["type"], "Shared");
  EXPECT_EQ(j["entity"], "Local");
  EXPECT_EQ(j["countryCode"], "GB") << "from the main phone with the code 44";
  ASSERT_EQ(j["phones"].size(), 2u) << "main and other; the empty mobile is skipped";
  EXPECT_EQ(j["phones"][0]["name"], "Primary phone");
  EXPECT_EQ(j["phones"][0]["e164number"], "+442079460958");
  EXPECT_EQ(j["phones"][0]["number"], "2079460958") << "the national digits without the dial code";
  EXPECT_EQ(j["phones"][1]["name"], "Other phone") << "the first phone labelled other";
  EXPECT_EQ(j["company"], "Acme");
  EXPECT_EQ(j["department"], "Sales") << "from the second organisation";
  EXPECT_EQ(j["emailAddress"], "jo@example.com");
  EXPECT_EQ(j["address"], (Json{{"address1", "Home, Town"}, {"address2", "2 Home Rd"}, {"city", "York"}, {"zipCode", "YO1"}}));
  EXPECT_EQ(j["title"], "");
  // These keys must be absent, not null or empty, unlike title, which is sent as empty text.
  for (const char* key : {"id", "createdByUserId", "createdOn"}) EXPECT_FALSE(j.contains(key)) << key;
  // The second contact has only phones of kinds that are left out, and no address. Its values are
  // still written, as an empty list and empty texts, so the keys can be relied on.
  const Json& none = inputs[1].toJson();
  EXPECT_EQ(none["phones"], Json::array()) << "home and work phones are not imported";
  EXPECT_EQ(none["countryCode"], "");
  EXPECT_EQ(none["address"], (Json{{"address1", ""}, {"address2", ""}, {"city", ""}, {"zipCode", ""}}));
  // The same contact with the other import type differs in the type written.
  EXPECT_EQ(importInputs({c}, EContactImportType::ePrivate)[0].toJson()["type"], "Private");
}

TEST(ImportRequest, AnUnlaidNumberKeepsItsNationalDigits) {
  // The formatter has no mask for 1-555 numbers of this length: the text stays as given.
  const ImportPhone p = importPhone(QStringLiteral("+15550100"), QStringLiteral("Mobile phone"));
  EXPECT_EQ(p.e164number, "+15550100");
  EXPECT_EQ(p.number, "5550100") << "the code 1 taken off the E.164 digits, not the whole run";
  EXPECT_EQ(p.countryCode, "US");
}

// Makes a contact as the service reports it, for use inside duplicate, failure and validation
// entries.
entities::Contact shown(const char* id, const char* first) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QString::fromLatin1(first);
  return c;
}

TEST(ImportOutcome, StatesForEachAnswer) {
  // The states are derived from one that is already in progress, as during a real import.
  const ChooseContactState from = ChooseContactState{}.copyWith(EImportContactStatus::eInProgress);
  FailedIds withContact{shown("f1", "Fay"), QStringLiteral("x")};
  FailedIds without{std::nullopt, QStringLiteral("y")};
  // This report holds two contacts and the next holds one, so that counting reports (2) and
  // counting contacts (3) give different results.
  DuplicateContacts two{std::vector{shown("d1", "A"), shown("d2", "B")}};
  DuplicateContacts one{std::vector{shown("d3", "C")}};
  ValidationErrors invalid{0, std::nullopt, shown("v1", "V")};
  // The values are listed as success ids, exact duplicates, partial duplicates, validation errors
  // and failures. The number in a text counts the reports, while the rows are the contacts that
  // can be shown: a failure without its contact raises the count to 2 but leaves one row. A
  // validation error next to a success id adds no state, and partial duplicates alone give none.
  const struct {
    const char* name;
    NonCrmValues values;
    std::vector<EImportContactStatus> statuses;
    QString lastText;
    size_t lastRows;
  } cases[] = {
      {"a success and a failure", {QStringList{"s1"}, {}, {}, {}, std::vector{withContact}},
       {EImportContactStatus::eSuccess, EImportContactStatus::eFailure},
       "Could not import 1 contact(s) as mandatory fields were missing.", 1},
      {"two duplicate reports of three contacts", {QStringList{}, std::vector{two, one}, {}, {}, std::vector<FailedIds>{}},
       {EImportContactStatus::eExactMatch},
       "Could not import 2 contact(s) as they were detected as duplicate contacts.", 3},
      {"a failure without its contact counts", {std::nullopt, {}, {}, {}, std::vector{withContact, without}},
       {EImportContactStatus::eFailure}, "Could not import 2 contact(s) as mandatory fields were missing.", 1},
      {"validation errors", {std::nullopt, {}, {}, std::vector{invalid, invalid}, {}},
       {EImportContactStatus::eFailure}, "Could not import 2 contact(s) as mandatory fields were missing.", 2},
      {"successes only", {QStringList{"s1"}, {}, {}, std::vector{invalid}, {}}, {EImportContactStatus::eSuccess},
       "Contact imported successfully", 0},
      {"partial duplicates are not reported", {QStringList{}, {}, std::vector{one}, {}, {}}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    const auto states = ChooseContactBloc::statesFor(from, c.values);
    std::vector<EImportContactStatus> statuses;
    // Every state returned must carry a status; the dereference depends on it.
    for (const auto& s : states) statuses.push_back(*s.status);
    EXPECT_EQ(statuses, c.statuses) << c.name;
    // Without any state there is no last one to look at; the check on the statuses has already
    // covered this case.
    if (states.empty()) continue;
    EXPECT_EQ(states.back().responseText.value_or(QString()), c.lastText) << c.name;
    EXPECT_EQ(states.back().contacts.size(), c.lastRows) << c.name;
  }
}

// Stands in for the remote side at the point where the answer would arrive. Without an answer it
// throws, which plays a request that failed on its way; the exception is carried by the task.
class CannedImport : public ImportContactsRemoteDataSource {
 public:
  std::optional<Result<NonCrmValues>> answer;
  QCoro::Task<Result<NonCrmValues>> importContacts(std::vector<graphql::InputNonCrmCreateContactInput>) override {
    if (!answer) throw std::runtime_error("connection refused");
    co_return *answer;
  }
};

TEST(ImportOutcome, RefusalsErrorsAndEmptyAnswersEndWithATextAndNoStatus) {
  // The test keeps its own pointer to the remote, so the answer can be changed for each row while
  // the use case and repository stay the same.
  auto remote = std::make_shared<CannedImport>();
  auto useCase = std::make_shared<ImportContactsUseCase>(std::make_shared<ImportContactsRepositoryImpl>(remote));
  // A refusal shows its own message, or the general text when that is empty. A success that names
  // nothing gets the general text too, and its "ok" is not shown. A thrown request shows the text
  // of the exception.
  const struct {
    const char* name;
    std::optional<Result<NonCrmValues>> answer;
    QString text;
  } cases[] = {
      {"a refusal", Result<NonCrmValues>::failure(QStringLiteral("Not allowed")), "Not allowed"},
      {"a refusal without a message", Result<NonCrmValues>::failure(QString()), "No contacts were imported."},
      {"nothing handled", Result<NonCrmValues>::success(NonCrmValues{}, QStringLiteral("ok")), "No contacts were imported."},
      {"a thrown request", std::nullopt, "connection refused"},
  };
  for (const auto& c : cases) {
    remote->answer = c.answer;
    // A new bloc for each row keeps the text of the previous answer from being taken for this one.
    ChooseContactBloc bloc(useCase);
    bloc.add(ChooseContactTypeChanged{EContactImportType::eShareWithOrg});
    bloc.add(ImportSelectedContactsEvent{{person("1", "A", "B")}, EContactImportType::eShareWithOrg});
    drain();
    // The status has to be absent again at the end; if the one set while importing stayed, the
    // import would look unfinished.
    EXPECT_FALSE(bloc.state().status) << c.name;
    EXPECT_EQ(bloc.state().responseText.value_or(QString()), c.text) << c.name;
  }
}

TEST(ImportType, EachChangeStartsAfreshAndStatesCompareByValue) {
  // The use case has no repository behind it. That is enough because this test only changes the
  // type and never starts an import.
  ChooseContactBloc bloc(std::make_shared<ImportContactsUseCase>(nullptr));
  EXPECT_EQ(bloc.state().importType, EContactImportType::ePrivate);
  bloc.add(ChooseContactTypeChanged{EContactImportType::eShareWithOrg});
  EXPECT_EQ(bloc.state().importType, EContactImportType::eShareWithOrg);
  ChooseContactState a, b;
  // One state has these values set and the other leaves them absent. They must compare equal, so
  // equality cannot be a plain comparison of the optionals.
  b.status = EImportContactStatus::eInitial;
  b.responseText = QString();
  EXPECT_EQ(a, b) << "no status is eInitial, no text is the empty text";
}

// Sharing.
entities::Contact priv(const char* id, const char* first, const char* last, const char* e164) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QString::fromLatin1(first);
  c.lastName = QString::fromLatin1(last);
  c.type = QStringLiteral("Private");
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("Mobile phone");
  p.number = QString::fromLatin1(e164).mid(2);
  p.e164number = QString::fromLatin1(e164);
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{p};
  return c;
}

QStringList idsOf(const std::vector<entities::Contact>& list) {
  QStringList out;
  for (const auto& c : list) out << c.id;
  return out;
}

TEST(ShareHolder, SearchAndSelectAllUnderASearch) {
  // The family names are chosen around the query "SMITH": Smith, Smithers and smith contain it in
  // some case, while Smyth and Jones do not.
  const std::vector<entities::Contact> all = {priv("a", "Ann", "Smith", "+15550101"), priv("b", "Bob", "Smithers", "+15550102"),
                                              priv("c", "Cy", "Jones", "+15550103"), priv("d", "Di", "Smyth", "+15550104"),
                                              priv("e", "Ed", "smith", "+15550105")};
  ShareContactsBloc bloc(all);
  bloc.add(share_contact::LoadContactsEvent{all});
  bloc.add(share_contact::SelectSingleContactEvent{all, QStringLiteral("c")});
  bloc.add(share_contact::SearchContactsEvent{QStringLiteral("SMITH")});
  const auto narrowed = contactsOf(bloc.state());
  EXPECT_EQ(idsOf(narrowed), (QStringList{"a", "b", "e"}));
  // Only the narrowed contacts are handed over, and they are added behind c, which the search has
  // hidden. The result is c, a, b, e with no duplicates.
  bloc.add(SelectAllContactEvent{narrowed});
  EXPECT_EQ(bloc.selectedContactIds(), (QStringList{"c", "a", "b", "e"})) << "the selection before the search stays";
  // A number is found by its E.164 form from the plus sign on. "5550104" finds nothing although it
  // is d's national number and also the end of its E.164 form.
  for (const auto& [query, expected] : std::vector<std::pair<QString, QStringList>>{
           {"+15550104", {"d"}}, {"5550104", {}}, {"+1 555 0104", {}}, {"", {"a", "b", "c", "d", "e"}}}) {
    bloc.add(share_contact::SearchContactsEvent{query});
    EXPECT_EQ(idsOf(contactsOf(bloc.state())), expected) << query.toStdString();
  }
  // The event carries only a, b and e, but c is deselected as well: clearing empties the whole
  // selection.
  bloc.add(ClearAllContactEvent{narrowed});
  EXPECT_TRUE(bloc.selectedContactIds().isEmpty());
}

TEST(ShareHolder, TheUpdateInput) {
  entities::Contact c = priv("a", "Ann", "Smith", "+15550101");
  c.companyName = QStringLiteral("Acme");
  // The input is made from a single contact by a static function, so no bloc or request is needed
  // to check it.
  const Json j = ShareContactsBloc::sharedInput(c).toJson();
  EXPECT_EQ(j["type"], "Shared");
  EXPECT_EQ(j["entity"], "Local") << "a contact without an entity";
  EXPECT_EQ(j["address"], Json::object()) << "always written, empty without an address";
  EXPECT_EQ(j["company"], "Acme") << "from the company name";
  EXPECT_EQ(j["phones"], (Json::array({Json{{"name", "Mobile phone"}, {"number", "5550101"}, {"e164number", "+15550101"}}})));
  for (const char* key : {"createdByUserId", "updatedOn", "customerId", "title"}) EXPECT_FALSE(j.contains(key)) << key;
  // An absent phone list is refused with an exception, unlike an absent address, which is written
  // as an empty object.
  c.phones.reset();
  EXPECT_THROW(ShareContactsBloc::sharedInput(c), std::runtime_error);
}

class CannedShare : public ShareContactsRemoteDataSource {
 public:
  // Starts as a failure only to have a value; the test sets the answer anew for each row.
  Result<NonCrmValues> answer = Result<NonCrmValues>::failure(QString());
  QCoro::Task<Result<NonCrmValues>> shareContacts(std::vector<graphql::InputNonCrmUpdateContactInput>) override {
    co_return answer;
  }
};

TEST(ShareHolder, OutcomesOfTheRequest) {
  auto remote = std::make_shared<CannedShare>();
  auto useCase = std::make_shared<ShareContactsUseCase>(std::make_shared<ShareContactsRepositoryImpl>(remote));
  // One message is the number 2, to see that it is shown as text next to the real one.
  ValidationErrors twoMessages{0, std::vector<Json>{"First", 2}, std::nullopt};
  // The success text put in here is that of another action. The page must show its own "Contacts
  // shared successfully", so this one may not get through.
  const auto ok = [](NonCrmValues v) { return Result<NonCrmValues>::success(std::move(v), QStringLiteral("Contact created successfully")); };
  // Here an id list that is present counts as success even when empty, but a duplicate report
  // beside it turns the answer into a failure. Duplicates show the name of their list, and
  // validation errors join all their messages: two errors of two messages give four lines. An
  // answer with nothing in it gets the general text.
  const struct {
    const char* name;
    Result<NonCrmValues> answer;
    bool success;
    QString message;
  } cases[] = {
      {"success ids present but empty", ok({QStringList{}, {}, {}, {}, {}}), true, "Contacts shared successfully"},
      {"exact duplicates", ok({QStringList{}, std::vector{DuplicateContacts{}}, {}, {}, {}}), false, "exactDuplicateContacts"},
      {"partial duplicates", ok({std::nullopt, {}, std::vector{DuplicateContacts{}}, {}, {}}), false, "partialDuplicateContacts"},
      {"two validation errors of two messages", ok({std::nullopt, {}, {}, std::vector{twoMessages, twoMessages}, {}}), false,
       "First\n2\nFirst\n2"},
      {"nothing reported", ok({}), false, "Contacts could not be shared."},
      {"a refusal", Result<NonCrmValues>::failure(QStringLiteral("Not allowed")), false, "Not allowed"},
  };
  const std::vector<entities::Contact> all = {priv("a", "Ann", "Smith", "+15550101")};
  for (const auto& c : cases) {
    remote->answer = c.answer;
    ShareContactsBloc bloc(all, useCase);
    // The contact is selected before sharing, since the request is made for the selection.
    bloc.add(share_contact::SelectSingleContactEvent{all, QStringLiteral("a")});
    bloc.add(ShareContactsEvent{all});
    drain();
    if (c.success) {
      // Asserted before std::get, which would throw on another state and hide the name of the
      // failing row.
      ASSERT_TRUE(std::holds_alternative<ShareContactSuccessState>(bloc.state())) << c.name;
      EXPECT_EQ(std::get<ShareContactSuccessState>(bloc.state()).message, c.message) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<ShareContactErrorState>(bloc.state())) << c.name;
      EXPECT_EQ(std::get<ShareContactErrorState>(bloc.state()).message, c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace contacts
