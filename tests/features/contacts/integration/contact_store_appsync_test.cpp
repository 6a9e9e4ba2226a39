// The contact answers as the test server computes them, through the client's own
// services, use cases and holders: filters, search, paging and totals by user; the
// entity list; the page chain of the add-to-existing sheet; the review and merge writes
// with duplicates, validation and refusals; and a page with an unreadable row.
#include "contact_store_fixture.h"

#include "../../../utils/qstring_printer.h"
#include "features/contacts/data/non_crm_contact_repository.h"
#include "features/contacts/data/non_crm_writes.h"
#include "features/contacts/domain/review_merge_contact.h"
#include "features/contacts/presentation/bloc/contact_filter_bloc.h"
#include "services/contact_service.h"

namespace contacts::testing {
namespace {

using ContactStoreAnswers = ContactStoreAppSync;

// Keeps the order of the answer, so comparing with an expected list checks the sorting as well as
// the membership.
QStringList ids(const std::vector<services::ContactModel>& list) {
  QStringList out;
  for (const auto& c : list) out << c.id;
  return out;
}

// Each row pairs a user with a request and the page and total it must give. The two searches with
// a percent sign belong together: "100%_" finds shared-sam, while "a%" finds nothing, although as
// a wildcard pattern it would match any text containing an "a".
TEST_F(ContactStoreAnswers, FiltersSearchPagingAndTotalsByUser) {
  services::ContactService service;
  using Call = std::function<QCoro::Task<services::ContactsResponse>()>;
  // The rows hold callables, not tasks, because a QCoro task starts running when it is created.
  // Built here, the requests would go out before the loop has signed in the row's user.
  const struct {
    const char* name;
    Who who;
    Call call;
    // Counts the matches before paging, so it can exceed the number of expected ids. Limit 2 with
    // offset 1 skips crm-ada and gives crm-alan and crm-grace, with a total of 6. At offset 6,
    // past the last of those 6 contacts, both the page and the total are empty.
    qint64 total;
    QStringList expected;
  } cases[] = {
      {"everything an agent with CRM access sees", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {}); }, 6,
       {"crm-ada", "crm-alan", "crm-grace", "crm-brew", "shared-sam", "shared-kim"}},
      {"an administrator also sees their own private contact", Who::admin,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {}); }, 7,
       {"crm-ada", "crm-alan", "crm-grace", "crm-brew", "own-paula", "shared-sam", "shared-kim"}},
      {"without CRM access: no CRM contact even when asked for", Who::noCrm,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {"CRM", "Private"}); }, 1,
       {"own-pat"}},
      {"types", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {"Shared"}); }, 2,
       {"shared-sam", "shared-kim"}},
      {"entities", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {"Lead"}, false, 50, 0, std::nullopt, {}, {}); }, 2,
       {"crm-alan", "crm-brew"}},
      {"creators (sent as creators and as teams)", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({"user-1"}, {}, false, 50, 0, std::nullopt, {"user-1"}, {}); }, 3,
       {"crm-ada", "crm-grace", "shared-sam"}},
      {"a team", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {"team-a"}, {}); }, 1,
       {"crm-alan"}},
      {"text in any case", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, QStringLiteral("GRACE"), {}, {}); }, 2,
       {"crm-grace", "crm-brew"}},
      {"text taken literally", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, QStringLiteral("100%_"), {}, {}); }, 1,
       {"shared-sam"}},
      {"a pattern character matches only itself", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, QStringLiteral("a%"), {}, {}); }, 0, {}},
      {"a number", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 0, QStringLiteral("5550177"), {}, {}); }, 2,
       {"crm-grace", "crm-brew"}},
      {"offset and limit: the page, the whole total", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 2, 1, std::nullopt, {}, {}); }, 6,
       {"crm-alan", "crm-grace"}},
      {"past the end: no page", Who::agent,
       [&] { return service.fetchContactWithMoreFilters({}, {}, false, 50, 6, std::nullopt, {}, {}); }, 0, {}},
      {"created or updated since", Who::agent,
       [&] { return service.fetchContactPeriodically("2024-02-01T00:00:00.000Z", 0, "2024-02-01T00:00:00.000Z"); }, 2,
       {"shared-sam", "shared-kim"}},
  };
  for (const auto& c : cases) {
    // Names the row in any failure message, since the expectations below are shared by the whole
    // table.
    SCOPED_TRACE(c.name);
    signInAs(c.who);
    const services::ContactsResponse r = await(c.call());
    EXPECT_EQ(ids(r.contacts), c.expected);
    EXPECT_EQ(r.total, c.total);
  }
  signInAs(Who::noCrm);
  // The argument true leaves CRM contacts out: own-pat, shared-sam and shared-kim make 3.
  EXPECT_EQ(await(service.fetchContactCount(true)), 3) << "Private and Shared: Pat's own and the two shared";
  signInAs(Who::admin);
  // With false the CRM contacts count too: four of them, own-paula and the two shared make 7, the
  // same as the administrator's total in the table above.
  EXPECT_EQ(await(service.fetchContactCount(false)), 7);
  // Another company's contact is never in an answer.
  EXPECT_TRUE(await(service.fetchContacts(false, 0, QStringLiteral("Otto"))).empty());
}

TEST_F(ContactStoreAnswers, EntitiesForTheFilterPanel) {
  const struct {
    const char* name;
    Who who;
    // Handed to the panel's holder in LoadEntity, separately from the signed-in user. When it is
    // false the result is Local, whether the query answers or fails.
    bool crmAllowed;
    // A "value" object replaces the server's computed answer, and the text "error" makes the query
    // fail.
    std::optional<Json> answer;  // none: computed
    QStringList expected;
  } cases[] = {
      {"CRM access: the back end's names", Who::agent, true, std::nullopt, {"Contact", "Lead"}},
      {"no CRM access: Local, whatever the back end says", Who::noCrm, false, Json{{"value", {{"entities", {"X"}}}}},
       {"Local"}},
      {"absent entries dropped", Who::agent, true, Json{{"value", {{"entities", {"Contact", nullptr, "Lead"}}}}},
       {"Contact", "Lead"}},
      {"no list: none", Who::agent, true, Json{{"value", {{"entities", nullptr}}}}, {}},
      {"a failed query: the panel stops waiting, CRM access", Who::agent, true, Json("error"), {}},
      {"a failed query without CRM access: still Local", Who::noCrm, false, Json("error"), {"Local"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signInAs(c.who);
    // A cached answer could otherwise satisfy this row without a request, leaving the prepared
    // answer unused and the call count below unchanged.
    client->cache().reset();  // the query's answers are cached within a sign-in
    if (c.answer) server->setNext("getContactEntities", *c.answer);
    // The server's record of calls grows through the loop, so each row checks the increase and not
    // an absolute count.
    const size_t before = server->calls("getContactEntities").size();
    ContactFilterBloc bloc;
    std::vector<ContactFilterState> states;
    // Attached before the event is added, otherwise the loading state could be missed and the wait
    // for two states would never end.
    bloc.listen(&bloc, [&](const ContactFilterState& s) { states.push_back(s); });
    bloc.add(LoadEntity{c.crmAllowed});
    // The two states are loading and the result. A failed query must produce the second one too,
    // or the panel would show its loading state for good.
    ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
    EXPECT_EQ(bloc.state().entities, c.expected);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], ContactFilterState::loading());
    EXPECT_EQ(server->calls("getContactEntities").size(), before + 1) << "asked in every case";
  }
}

TEST_F(ContactStoreAnswers, EveryOpeningOfThePanelHasItsOwnHolder) {
  // Counts runs of the factory, which both providers share. It ends at 2 although the first
  // provider's bloc() is called repeatedly, so a provider makes its holder once and then keeps it.
  int made = 0;
  auto factory = [&] {
    ++made;
    return std::make_unique<ContactFilterBloc>();
  };
  auto first = std::make_unique<ContactFilterBlocProvider>(factory);
  EXPECT_FALSE(first->made()) << "made when the panel first reads it";
  // This first call to bloc() is what creates the holder.
  first->bloc().add(LoadEntity{true});
  ASSERT_TRUE(waitFor([&] { return first->bloc().state().is(ContactFilterState::Kind::ContactFilterLoaded); }));
  // Closes the first panel after its holder has loaded. The second provider must then start from
  // the initial state, which shows that nothing loaded is carried over.
  first.reset();
  ContactFilterBlocProvider second(factory);
  EXPECT_EQ(second.bloc().state(), ContactFilterState::initial());
  EXPECT_EQ(made, 2);
}

TEST_F(ContactStoreAnswers, TheAddToExistingSheetsPagesAreServiceKeptOnly) {
  non_crm_contact::NonCrmContactFetchUseCase useCase;
  signInAs(Who::admin);
  EXPECT_EQ(idsOf(await(useCase.fetchPrivateOrSharedContacts({}, {}))), (QStringList{"own-paula", "shared-sam", "shared-kim"}));
  // Taken before the next fetch sends another contactsWithFilter request. The call above named
  // neither limit nor offset, so 50 and 0 are the use case's defaults.
  const Json sent = server->received("contactsWithFilter");
  EXPECT_EQ(sent["limit"], 50);
  EXPECT_EQ(sent["offset"], 0);
  EXPECT_EQ(sent["filters"]["types"], Json::array({"Private", "Shared"}));
  EXPECT_EQ(idsOf(await(useCase.fetchPrivateOrSharedContacts({"user-admin"}, {"user-admin"}, QStringLiteral("k"), 0))),
            QStringList{"shared-kim"});
  // The last argument counts contacts, not pages: 2 skips own-paula and shared-sam and leaves
  // shared-kim, the third of the three listed above.
  EXPECT_EQ(idsOf(await(useCase.fetchPrivateOrSharedContacts({}, {}, QString(), 2))), QStringList{"shared-kim"});
  // Nothing is caught here: the holder that asked sees the failure.
  server->setNext("contactsWithFilter", "error");
  EXPECT_FALSE(failureOf(useCase.fetchPrivateOrSharedContacts({}, {})).isEmpty());
}

// Builds a Local contact with a single phone named "work". Only its number is set, not its
// e164number, so the duplicate checks in the tests below have to work from the number as written.
graphql::InputNonCrmCreateContactInput newContact(const char* first, const char* last, const char* number,
                                                 const char* type = "Private") {
  graphql::InputNonCrmPhoneNumbersInput::Args phone;
  phone.name = QStringLiteral("work");
  phone.number = QString::fromLatin1(number);
  graphql::InputNonCrmCreateContactInput::Args a;
  a.firstName = QString::fromUtf8(first);
  a.lastName = QString::fromUtf8(last);
  a.entity = QStringLiteral("Local");
  a.type = QString::fromLatin1(type);
  a.phones = std::vector<graphql::InputNonCrmPhoneNumbersInput>{graphql::InputNonCrmPhoneNumbersInput(phone)};
  return graphql::InputNonCrmCreateContactInput(a);
}

// Fills in the id, names, entity and type, and sets no phones. Changing the type from Private to
// Shared is how a test shares a contact.
graphql::InputNonCrmUpdateContactInput changed(const char* id, const char* first, const char* last, const char* type) {
  graphql::InputNonCrmUpdateContactInput::Args a;
  a.id = QString::fromLatin1(id);
  a.firstName = QString::fromUtf8(first);
  a.lastName = QString::fromUtf8(last);
  a.entity = QStringLiteral("Local");
  a.type = QString::fromLatin1(type);
  return graphql::InputNonCrmUpdateContactInput(a);
}

// The steps build on each other: each write changes the server's store, and later reads and
// duplicate checks see the result. The order of the steps and of the sign-ins therefore matters.
TEST_F(ContactStoreAnswers, ReviewAndMergeWritesAsComputed) {
  ReviewMergeContactUseCase review = ReviewMergeContactUseCase::overBackEnd();
  services::ContactService service;
  signInAs(Who::admin);

  // The same number as Kim: the form would be told of a partial duplicate; the review saves anyway.
  const Result<NonCrmValues> form = await(upsertContacts(false, {newContact("Kimberly", "Other", "+15550106")}));
  // A duplicate still counts as a successful request. Whether anything was stored shows in
  // successIds; the contacts that stood in the way are listed beside it.
  ASSERT_TRUE(form.isSuccess());
  EXPECT_TRUE(form.value()->successIds->isEmpty());
  ASSERT_EQ(form.value()->partialDuplicateContacts->size(), 1u);
  EXPECT_EQ(form.value()->partialDuplicateContacts->front().contacts->front().id, "shared-kim");

  // The same contact as in the attempt above. It is not an exact duplicate of itself because that
  // attempt stored nothing; only the flag for partial matches differs, true here and false there.
  const Result<NonCrmValues> saved = await(review.addContact(newContact("Kimberly", "Other", "+15550106")));
  ASSERT_TRUE(saved.isSuccess());
  EXPECT_EQ(saved.message(), "Contact created successfully");
  EXPECT_EQ(server->received("nonCrmUpsertContact")["input"]["allowPartialMatchContact"], true);
  ASSERT_EQ(saved.value()->successIds->size(), 1);
  // The server chooses the id, so it is taken from the answer and used to recognise the contact in
  // the read that follows.
  const QString newId = saved.value()->successIds->front();
  EXPECT_EQ(ids(await(service.fetchContacts(false, 0, QStringLiteral("Kimberly")))), QStringList{newId}) << "a later read shows it";

  // Exact duplicates stop even the review; validation errors name the contact's place.
  const Result<NonCrmValues> exact = await(review.addContact(newContact("kim", "TEAM", "+1 555 0106")));
  // "+1 555 0106" without its spaces is Kim's +15550106, and the names differ only in case.
  // Allowing partial matches does not let an exact one through.
  ASSERT_EQ(exact.value()->exactDuplicateContacts->size(), 1u);
  EXPECT_TRUE(exact.value()->successIds->isEmpty());
  const Result<NonCrmValues> invalid = await(review.addContact(newContact("", "", "+15550199")));
  ASSERT_EQ(invalid.value()->validationErrors->size(), 1u);
  // The index is the contact's position in the list that was sent, counted from zero; one contact
  // was sent, so it is 0.
  EXPECT_EQ(invalid.value()->validationErrors->front().indexOfContact, 0);
  EXPECT_EQ(invalid.value()->validationErrors->front().messageTexts(), QStringList{"First name or last name is required"});

  // The update says "created" too, and sharing shows in the others' reads.
  const Result<NonCrmValues> shared = await(review.updateContact(changed("own-paula", "Paula", "Adminson", "Shared")));
  ASSERT_TRUE(shared.isSuccess());
  EXPECT_EQ(shared.message(), "Contact created successfully");
  EXPECT_EQ(server->received("nonCrmUpdateContact")["input"]["allowPartialMatchContact"], true);
  // Paula's contact was private to the administrator, so another user has to read it to prove that
  // the change to Shared took effect. This user stays signed in for the rights checks and the
  // deletion that follow.
  signInAs(Who::noCrm);
  EXPECT_EQ(ids(await(service.fetchContacts(true, 0, QStringLiteral("Paula")))), QStringList{"own-paula"});

  // Rights: another user's contact is not changed or deleted; the reason reaches the caller.
  const Result<NonCrmValues> notMine = await(review.updateContact(changed("shared-kim", "Kim", "Mine", "Shared")));
  // A refused update arrives inside the value, as an entry in failedIds with its reason. A refused
  // delete has no such list: there the result itself is unsuccessful and its message holds the
  // reason.
  ASSERT_EQ(notMine.value()->failedIds->size(), 1u);
  EXPECT_EQ(notMine.value()->failedIds->front().error, "You may not change this contact");
  const Result<bool> refused = await(review.deleteContact(QStringLiteral("shared-kim")));
  EXPECT_FALSE(refused.isSuccess());
  // Refusals differ by what the user can see: shared-kim is visible but belongs to somebody else,
  // so the answer is "Not allowed", while crm-ada is hidden from a user without CRM access and is
  // reported as not found.
  EXPECT_EQ(refused.message(), "Not allowed");
  EXPECT_EQ(await(review.deleteContact(QStringLiteral("crm-ada"))).message(), "Contact not found") << "not visible to this user";

  const Result<bool> deleted = await(review.deleteContact(QStringLiteral("own-pat")));
  EXPECT_TRUE(deleted.isSuccess());
  EXPECT_EQ(deleted.message(), "Contact deleted successfully");
  // Reads the store again, since the success message alone would not prove that the contact is
  // gone.
  EXPECT_TRUE(await(service.fetchContacts(true, 0, QStringLiteral("Pat"))).empty());

  // A request that fails outright reaches the caller unchanged.
  server->setNext("nonCrmUpsertContact", "error");
  // Here the task itself fails, and failureOf() collects the text. Refusals and duplicates above
  // came back as ordinary results, so a caller has to handle both ways.
  EXPECT_TRUE(failureOf(review.addContact(newContact("Err", "Or", "+15550190"))).contains("failed on purpose"));
}

// One bad row must fail the request as a whole. Dropping it silently would give a page that
// disagrees with its total, with no hint of which contact was lost.
TEST_F(ContactStoreAnswers, APageWithAnUnreadableRowFailsWholeNamingRowAndKey) {
  services::ContactService service;
  Json page = {{"total", 2}, {"contacts", Json::array({storedContact("ok", "Ok", "Row", "CRM", "Contact", "+1", "user-1"),
                                                      storedContact("x", "No", "Id", "CRM", "Contact", "+2", "user-1")})}};
  // Removed afterwards because storedContact() takes an id for each contact it builds. The damaged
  // row is the second one, so with indexes from zero the failure must name contacts[1].
  page["contacts"][1].erase("id");
  server->setNext("contactsWithFilter", {{"value", page}});
  const QString failure = failureOf(service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {}));
  // The text is checked in two parts, the row and the quoted key, which leaves the rest of the
  // wording free to change.
  EXPECT_TRUE(failure.contains("contacts[1]")) << failure.toStdString();
  EXPECT_TRUE(failure.contains("\"id\"")) << failure.toStdString();
}

}  // namespace
}  // namespace contacts::testing
