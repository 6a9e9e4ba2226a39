// The contact form's holder over a scripted repository: the masks by country, the
// filling of the phone fields by kind, the inputs sent, Save's enabling, the e-mail
// check and the outcome of every kind of answer.
#include "features/contacts/presentation/bloc/add_contact_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "../../../utils/qstring_printer.h"
#include "await_task.h"

namespace non_crm_contact {
namespace {

using S = EAddContactStatus;
using contacts::DuplicateContacts;

// Answers each write with the next scripted outcome (or throws), keeping what was sent.
class ScriptedRepository final : public ContactRepository {
 public:
  // One scripted reply. A non-empty thrown text wins and result is then not read; with thrown
  // empty, result must hold a value, because next() dereferences it unchecked.
  struct Answer {
    std::optional<Result<NonCrmValues>> result;
    QString thrown;
  };
  std::deque<Answer> answers;
  // Inputs are serialised on arrival, so tests compare the JSON that would be sent. Creates and
  // updates are kept apart to show which write the form chose.
  std::vector<Json> created, updated;
  // One entry for each write of either kind, in call order.
  std::vector<bool> localOnly;

  // This is a plain function, not a coroutine: the input is recorded as soon as it is called,
  // before next() picks the answer. A write whose answer throws is therefore recorded too.
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input, bool local) override {
    created.push_back(input.toJson());
    localOnly.push_back(local);
    return next();
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input, bool local) override {
    updated.push_back(input.toJson());
    localOnly.push_back(local);
    return next();
  }

 private:
  // As a coroutine it stores an exception in its task, so the caller meets the throw when it
  // awaits, as with a request that fails midway, and not at the call itself.
  QCoro::Task<Result<NonCrmValues>> next() {
    // A write beyond the script gets a failure reading "unscripted" instead of reading the front
    // of an empty deque. The answer is copied, because the next line removes it from the queue.
    Answer a = answers.empty() ? Answer{Result<NonCrmValues>::failure(QStringLiteral("unscripted")), {}} : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (!a.thrown.isEmpty()) throw std::runtime_error(a.thrown.toStdString());
    co_return *a.result;
  }
};

// The same text goes into number and e164number, so a test can also store a national number such
// as 07700 900123 where an international one is expected.
entities::NonCrmPhonesTypes phone(const char* name, const char* e164) {
  entities::NonCrmPhonesTypes p;
  p.name = QString::fromUtf8(name);
  p.e164number = QString::fromUtf8(e164);
  p.number = QString::fromUtf8(e164);
  return p;
}

// A saved contact for the edit cases. It fills companyName and leaves company unset; the test of
// the company fallback swaps the two.
entities::Contact stored(std::vector<entities::NonCrmPhonesTypes> phones, const char* type = "Private") {
  entities::Contact c;
  c.id = QStringLiteral("local-1");
  c.firstName = QStringLiteral("Ada");
  c.lastName = QStringLiteral("Lovelace");
  c.type = QString::fromLatin1(type);
  c.entity = QStringLiteral("Local");
  c.companyName = QStringLiteral("Engines Ltd");
  c.createdByUserId = QStringLiteral("user-1");
  c.createdByUserName = QStringLiteral("Agent One");
  // The phone list is optional and must exist before the loop appends to it. With no phones given
  // it stays present but empty.
  c.phones.emplace();
  for (auto& p : phones) c.phones->push_back(p);
  return c;
}

// Owns the holder under test together with its repository and every state it emitted. The listener
// keeps a pointer to this object, so a Form must stay where it was built.
struct Form {
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<AddContactBloc> bloc;
  std::vector<AddContactState> states;

  // Contact and number choose the mode: neither gives an empty form, a number alone a new contact
  // for that number, a contact an edit, and both an edit that adds the number.
  explicit Form(std::optional<entities::Contact> contact = std::nullopt, std::optional<QString> number = std::nullopt,
                QString locale = QStringLiteral("en-GB")) {
    bloc = std::make_unique<AddContactBloc>(std::make_shared<AddContactUseCase>(repo), std::move(contact),
                                            std::move(number), [locale] { return locale; });
    // Listening starts before the init event, so states emitted while the form fills are recorded
    // too. The tests read fields and state right after construction without running the event
    // loop, so they rely on add() having handled the event by then.
    bloc->listen(bloc.get(), [this](const AddContactState& s) { states.push_back(s); });
    bloc->add(InitAddContactEvent{});
  }
  QString f(ContactField field) const { return bloc->field(field); }
  // Fills just the three fields Save depends on. The number is American while the form's default
  // locale is British, so its country has to come from the text.
  void fillRequired() {
    bloc->setField(ContactField::firstName, QStringLiteral("Grace"));
    bloc->setField(ContactField::lastName, QStringLiteral("Hopper"));
    bloc->setField(ContactField::primaryPhone, QStringLiteral("+1 (555) 010-0199"));
  }
  std::vector<S> statuses() const {
    std::vector<S> out;
    for (const auto& s : states) out.push_back(s.callState);
    return out;
  }
  // Drops the states of earlier steps, sends the event and runs the event loop until the outcome
  // has passed. If that never happens it gives up after 50 rounds without an error, and the
  // caller's own checks fail.
  void submit(bool local = false) {
    states.clear();
    bloc->add(SubmitContactEvent{local});
    // The end is an eInitial that is at least the second state: eInProgress, eSuccess, eInitial
    // stops at three, and eInProgress, eInitial at two. The empty() test comes first because
    // back() needs an element.
    for (int i = 0; i < 50 && (states.empty() || states.back().callState != S::eInitial || states.size() < 2); ++i)
      QCoreApplication::processEvents();
  }
};

// The dial code is accepted with or without its plus: "+1" and "44" both give a mask with one.
// Digits then fill the # places from the left, so +447700900123 leaves 7700900123 after the code
// and shows as +44 770 090 0123.
TEST(AddContactMasks, ByCountryAndFilledEagerly) {
  struct Row {
    CountryCodeModel country;
    const char* mask;
    const char* number;
    const char* shown;
  } rows[] = {
      {{"USA", "+1", "US"}, "+1 (###) ###-####", "+15550100199", "+1 (555) 010-0199"},
      {{"United Kingdom", "44", "GB"}, "+44 ### ### ####", "+447700900123", "+44 770 090 0123"},
      {{"Andorra", "+376", "AD"}, "+376 ### ###", "+376312345", "+376 312 345"},
      // A dial code the locale tables do not know: ten digit places.
      {{"Nowhere", "+999", "XX"}, "+999 ##########", "+9991234567890", "+999 1234567890"},
  };
  for (const Row& r : rows) {
    const QStringList f = AddContactBloc::setFormatters(r.country);
    // The mask comes back as a list of one, the form in which formatted() and the state's
    // formatter fields take it.
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f.first(), QString::fromLatin1(r.mask)) << r.country.name.toStdString();
    EXPECT_EQ(AddContactBloc::formatted(f, QString::fromLatin1(r.number)), QString::fromLatin1(r.shown)) << r.country.name.toStdString();
  }
  // Eager: the literals after the last digit appear at once.
  EXPECT_EQ(AddContactBloc::formatted({QStringLiteral("+1 (###) ###-####")}, QStringLiteral("+1555")), "+1 (555) ");
}

// The country is read from the leading dial code, whether the text is formatted or bare. The model
// found this way carries the dial code without a plus ("1").
TEST(AddContactMasks, CountryOfANumberAndItsNationalDigits) {
  const auto us = AddContactBloc::getCountryModel(QStringLiteral("+1 (555) 010-0199"));
  ASSERT_TRUE(us);
  EXPECT_EQ(us->code, "US");
  EXPECT_EQ(us->dialCode, "1");
  EXPECT_EQ(us->name, "United States");
  EXPECT_EQ(AddContactBloc::getCountryModel(QStringLiteral("+447700900123"))->code, "GB");
  EXPECT_FALSE(AddContactBloc::getCountryModel(QStringLiteral("07700 900123"))) << "a national number has no country";

  struct Row {
    const char* text;
    const char* e164;
    const char* national;
  } rows[] = {
      {"+1 (555) 010-0199", "+15550100199", "5550100199"},
      {"+44 770 090 0123", "+447700900123", "7700900123"},
      // Typed without separators: still the digits after the dial code, not nothing.
      {"+15550100199", "+15550100199", "5550100199"},
  };
  // removeNumberSpace keeps the plus and the digits, so "+1 (555) 010-0199" becomes +15550100199.
  // removeCountryCode starts from the same shown text and also drops the dial code, leaving
  // 5550100199.
  for (const Row& r : rows) {
    EXPECT_EQ(AddContactBloc::removeNumberSpace(QString::fromLatin1(r.text)), QString::fromLatin1(r.e164));
    EXPECT_EQ(AddContactBloc::removeCountryCode(QString::fromLatin1(r.text)), QString::fromLatin1(r.national)) << r.text;
  }
}

// An empty text is valid because the e-mail is not required. Otherwise the domain needs a dot and
// a last part of two letters or more: "example.c" is refused and "example.co" passes. Capitals are
// accepted.
TEST(AddContactForm, EmailPattern) {
  struct Row {
    const char* text;
    bool valid;
  } rows[] = {{"", true},
              {"ada@example.com", true},
              {"a.b+c%d_e-f@sub.example.co", true},
              {"ada@example.c", false},
              {"ada @example.com", false},
              {"ada@example", false},
              {"@example.com", false},
              {"ADA@EXAMPLE.COM", true}};
  for (const Row& r : rows) EXPECT_EQ(AddContactBloc::isValidEmail(QString::fromLatin1(r.text)), r.valid) << r.text;
}

// Without a number all fields start in the country of the locale, here en-GB. A given number goes
// into the primary field and changes the country of that field alone.
TEST(AddContactForm, NewContactTakesTheUsersCountryAndAGivenNumbersOwn) {
  Form plain;
  EXPECT_EQ(plain.bloc->state().primaryCode.code, "GB");
  EXPECT_EQ(plain.bloc->state().primaryCode.dialCode, "44");
  EXPECT_EQ(plain.bloc->state().otherMobileFormatters, QStringList{"+44 ### ### ####"});
  EXPECT_TRUE(plain.f(ContactField::primaryPhone).isEmpty());

  Form withNumber(std::nullopt, QStringLiteral("+15550100199"));
  EXPECT_EQ(withNumber.f(ContactField::primaryPhone), "+1 (555) 010-0199");
  EXPECT_EQ(withNumber.bloc->state().primaryCode.code, "US");
  EXPECT_EQ(withNumber.bloc->state().mobileCode.code, "GB") << "the other fields keep the user's country";

  // Without a leading plus no dial code can be recognised, so the number is left out instead of
  // being shown under the user's country.
  Form national(std::nullopt, QStringLiteral("07700900123"));
  EXPECT_TRUE(national.f(ContactField::primaryPhone).isEmpty()) << "no known dial code: no field";

  Form noRegion(std::nullopt, std::nullopt, QStringLiteral("en"));
  EXPECT_EQ(noRegion.bloc->state().primaryCode.code, "US") << "a locale without a country gives the default country";
}

// Phones whose name is a known kind are placed first, whatever their order in the list; phones
// with other names then take the fields still empty. In the "work" row the primary phone is second
// in the list yet gets its field, and work moves to mobile.
TEST(AddContactForm, PhonesFillFieldsByKind) {
  struct Row {
    const char* what;
    std::vector<entities::NonCrmPhonesTypes> phones;
    const char* primary;
    const char* mobile;
    const char* other;
    size_t kept;  // phones no field shows, sent back unchanged
  } rows[] = {
      {"the three kinds",
       {phone("Primary phone", "+15550100001"), phone("Mobile phone", "+15550100002"), phone("Other phone", "+15550100003")},
       "+1 (555) 010-0001", "+1 (555) 010-0002", "+1 (555) 010-0003", 0},
      {"short names in any case",
       {phone("OTHER", "+15550100003"), phone("Mobile Phone", "+15550100002"), phone("main", "+15550100001")},
       "+1 (555) 010-0001", "+1 (555) 010-0002", "+1 (555) 010-0003", 0},
      {"the first of a kind wins",
       {phone("mobile", "+15550100002"), phone("mobile", "+15550100009")}, "", "+1 (555) 010-0002", "", 1},
      {"other names fill the empty fields after the kinds",
       {phone("work", "+15550100007"), phone("primary", "+15550100001")}, "+1 (555) 010-0001", "+1 (555) 010-0007", "", 0},
      {"a fourth phone is kept",
       {phone("primary", "+15550100001"), phone("mobile", "+15550100002"), phone("other", "+15550100003"),
        phone("home", "+15550100004")},
       "+1 (555) 010-0001", "+1 (555) 010-0002", "+1 (555) 010-0003", 1},
      {"each number in its own country's mask",
       {phone("primary", "+15550100001"), phone("mobile", "+447700900123")}, "+1 (555) 010-0001", "+44 770 090 0123", "", 0},
      {"a number without a known dial code shows nowhere",
       {phone("primary", "07700900123"), phone("mobile", "+15550100002")}, "", "+1 (555) 010-0002", "", 1},
  };
  // A second phone of a known kind does not move to another empty field: with two mobiles the
  // primary stays empty and the extra one is only kept.
  for (const Row& r : rows) {
    Form form(stored(r.phones));
    EXPECT_EQ(form.f(ContactField::primaryPhone), QString::fromLatin1(r.primary)) << r.what;
    EXPECT_EQ(form.f(ContactField::mobilePhone), QString::fromLatin1(r.mobile)) << r.what;
    EXPECT_EQ(form.f(ContactField::otherPhone), QString::fromLatin1(r.other)) << r.what;
    // The form is saved untouched, so the phones sent must be those shown plus those kept: 3 + 1 =
    // 4 for the fourth phone, and 1 + 1 = 2 for two mobiles. A smaller count would mean that
    // saving deletes a number.
    const Json sent = form.bloc->prepareUpdateContact().toJson();
    const size_t shown = size_t(!QString::fromLatin1(r.primary).isEmpty()) + size_t(!QString::fromLatin1(r.mobile).isEmpty()) +
                         size_t(!QString::fromLatin1(r.other).isEmpty());
    EXPECT_EQ(sent["phones"].size(), shown + r.kept) << r.what;
  }
  // Country and mask are held for each field, so an American primary number does not impose its
  // mask on a British mobile one.
  Form mixed(stored({phone("primary", "+15550100001"), phone("mobile", "+447700900123")}));
  EXPECT_EQ(mixed.bloc->state().mobileCode.code, "GB");
  EXPECT_EQ(mixed.bloc->state().mobileFormatters, QStringList{"+44 ### ### ####"});
}

// The added number looks for an empty mobile field, then an empty other field. It never replaces a
// number already there, and a national number is dropped here too.
TEST(AddContactForm, AddToExistingFillsMobileThenOtherThenNothing) {
  const char* added = "+447700900123";
  Form toMobile(stored({phone("primary", "+15550100001")}), QString::fromLatin1(added));
  EXPECT_EQ(toMobile.f(ContactField::mobilePhone), "+44 770 090 0123");
  EXPECT_EQ(toMobile.bloc->state().mobileCode.code, "GB");
  EXPECT_TRUE(toMobile.f(ContactField::otherPhone).isEmpty());

  Form toOther(stored({phone("primary", "+15550100001"), phone("mobile", "+15550100002")}), QString::fromLatin1(added));
  EXPECT_EQ(toOther.f(ContactField::otherPhone), "+44 770 090 0123");

  Form full(stored({phone("primary", "+15550100001"), phone("mobile", "+15550100002"), phone("other", "+15550100003")}),
            QString::fromLatin1(added));
  EXPECT_EQ(full.f(ContactField::otherPhone), "+1 (555) 010-0003") << "all three filled: the number goes nowhere";

  Form national(stored({phone("primary", "+15550100001")}), QStringLiteral("07700900123"));
  EXPECT_TRUE(national.f(ContactField::mobilePhone).isEmpty());
}

// The choice is held as a number: 1 is private and 2 is shared. RadioButtonChanged{2} in the
// create test uses the same values and produces the type "Shared".
TEST(AddContactForm, SharedContactsLockThePrivateChoice) {
  Form shared(stored({phone("primary", "+15550100001")}, "Shared"));
  EXPECT_EQ(shared.bloc->state().selectedValue, 2);
  EXPECT_TRUE(shared.bloc->isShared());
  Form own(stored({phone("primary", "+15550100001")}, "Private"));
  EXPECT_EQ(own.bloc->state().selectedValue, 1);
  EXPECT_FALSE(own.bloc->isShared());
  // A first phone without a country: the user's country, and the fields still filled.
  Form noCountry(stored({phone("work", "0207 946 0000")}));
  EXPECT_EQ(noCountry.f(ContactField::firstName), "Ada");
  EXPECT_EQ(noCountry.bloc->state().primaryCode.code, "GB");
}

// Save asks only that the three texts are not empty; it judges neither blanks nor completeness.
// Single spaces enable it, and so does the half-typed "+1 (555) ".
TEST(AddContactForm, SaveFollowsTheThreeRequiredFields) {
  struct Row {
    const char* first;
    const char* last;
    const char* primary;
    bool enabled;
  } rows[] = {{"", "", "", false},         {"Ada", "", "+1 (555) ", false}, {"Ada", "L", "", false},
              {"", "L", "+1 (555) ", false}, {" ", " ", " ", true},          {"Ada", "L", "+1 (555) ", true}};
  Form form;
  // Each row writes all three fields, so one form serves the whole table and nothing carries over
  // from the row before.
  for (const Row& r : rows) {
    form.bloc->setField(ContactField::firstName, QString::fromLatin1(r.first));
    form.bloc->setField(ContactField::lastName, QString::fromLatin1(r.last));
    form.bloc->setField(ContactField::primaryPhone, QString::fromLatin1(r.primary));
    EXPECT_EQ(form.bloc->canSave(), r.enabled) << r.first << "|" << r.last << "|" << r.primary;
  }
}

// Compares the inputs with what is sent, then the unsaved candidate used for the comparison with
// similar contacts.
TEST(AddContactForm, CreateAndUpdateInputs) {
  Form created;
  created.fillRequired();
  created.bloc->setField(ContactField::mobilePhone, QStringLiteral("+44 770 090 0123"));
  created.bloc->setField(ContactField::companyName, QStringLiteral("Navy 😀 שלום"));
  // The country code is set on purpose: the exact comparison of the address below shows that it is
  // not sent as part of it.
  created.bloc->setField(ContactField::countryCode, QStringLiteral("US"));
  created.bloc->add(RadioButtonChanged{2});
  const Json in = created.bloc->prepareAddContact().toJson();
  EXPECT_FALSE(in.contains("id"));
  EXPECT_EQ(in["entity"], "Local");
  EXPECT_EQ(in["type"], "Shared");
  EXPECT_EQ(in["company"], "Navy 😀 שלום");
  EXPECT_EQ(in["title"], "") << "empty texts go as empty texts";
  EXPECT_EQ(in["address"], (Json{{"address1", ""}, {"address2", ""}, {"city", ""}, {"zipCode", ""}}));
  // The empty other field yields no entry, so there are two phones and not three. Each number is
  // split into national digits and the full international form, and the names are fixed by the
  // field.
  EXPECT_EQ(in["phones"], (Json::array({Json{{"name", "Primary phone"}, {"number", "5550100199"}, {"e164number", "+15550100199"}},
                                        Json{{"name", "Mobile phone"}, {"number", "7700900123"}, {"e164number", "+447700900123"}}})));

  // The fax gets values the form has no field for. Finding them again in the update proves that
  // the stored entry itself is sent back and not one rebuilt from the visible text.
  entities::NonCrmPhonesTypes fax = phone("fax", "+15550100008");
  fax.nationalNumber = QStringLiteral("5550100008");
  fax.dialCountryCode = 1;
  Form edited(stored({phone("primary", "+15550100001"), phone("mobile", "+15550100002"), phone("other", "+15550100003"), fax}));
  const Json up = edited.bloc->prepareUpdateContact().toJson();
  EXPECT_EQ(up["id"], "local-1");
  EXPECT_EQ(up["createdByUserId"], "user-1");
  EXPECT_EQ(up["createdByUserName"], "Agent One");
  EXPECT_EQ(up["company"], "Engines Ltd");
  // Three shown phones and the fax make four. The check has to stop the test here, because the
  // lines below read index 3.
  ASSERT_EQ(up["phones"].size(), 4u);
  EXPECT_EQ(up["phones"][3]["name"], "fax") << "a phone no field shows goes back as it was";
  EXPECT_EQ(up["phones"][3]["nationalNumber"], "5550100008");
  EXPECT_EQ(up["phones"][3]["dialCountryCode"], 1);

  // Here only company is filled. Without falling back to it the form would show an empty company
  // and the next save would erase the stored one.
  entities::Contact companyOnly = stored({phone("primary", "+15550100001")});
  companyOnly.companyName.reset();
  companyOnly.company = QStringLiteral("Written Before");
  Form again(companyOnly);
  EXPECT_EQ(again.bloc->prepareUpdateContact().toJson()["company"], "Written Before") << "a save does not empty the company";

  // The candidate differs from the create input: its phone keeps the formatted text "+1 (555)
  // 010-0199", where the input sent +15550100199. Its id is empty because nothing has been stored
  // yet.
  const entities::Contact candidate = created.bloc->prepareContactForPartialMatch();
  EXPECT_TRUE(candidate.id.isEmpty());
  EXPECT_EQ(candidate.company, "Navy 😀 שלום");
  ASSERT_TRUE(candidate.phones);
  EXPECT_EQ(candidate.phones->at(0)->e164number, "+1 (555) 010-0199") << "the text as shown";
}

// Accepts partial objects: some tests pass a single key and one row passes an empty object.
NonCrmValues answer(const Json& value) { return NonCrmValues::fromJson(value); }

// The entity is a parameter because it decides whether a similar contact counts for a user limited
// to local ones.
Json contactJson(const char* id, const char* entity) {
  return Json{{"id", id}, {"firstName", "Sim"}, {"lastName", "Ilar"}, {"entity", entity}, {"type", "Shared"}};
}

// Each row scripts one answer, submits a filled form and checks the whole run of states:
// eInProgress, the outcome, eInitial.
TEST(AddContactForm, OutcomeOfEveryAnswer) {
  const Json empty = Json{{"successIds", Json::array()}, {"failedIds", Json::array()}, {"exactDuplicateContacts", Json::array()},
                          {"partialDuplicateContacts", Json::array()}, {"validationErrors", Json::array()}};
  // Works on a copy of the empty answer, so in each row exactly one list has content and that list
  // alone explains the outcome.
  auto with = [&](const char* key, Json v) {
    Json j = empty;
    j[key] = std::move(v);
    return j;
  };
  struct Row {
    const char* what;
    ScriptedRepository::Answer answer;
    bool localOnly;
    S outcome;
    const char* text;
  } rows[] = {
      {"stored", {Result<NonCrmValues>::success(answer(with("successIds", Json::array({"id-1"}))), "Contact created successfully"), {}},
       false, S::eSuccess, "Contact created successfully"},
      {"exact duplicate",
       {Result<NonCrmValues>::success(answer(with("exactDuplicateContacts", Json::array({Json{{"contacts", Json::array({contactJson("d", "Local")})}}}))), "x"), {}},
       false, S::eExactMatch, ""},
      {"similar contacts",
       {Result<NonCrmValues>::success(answer(with("partialDuplicateContacts", Json::array({Json{{"contacts", Json::array({contactJson("p", "Local")})}}}))), "x"), {}},
       false, S::ePartialMatch, ""},
      {"similar contacts of no local entity for a user without CRM access",
       {Result<NonCrmValues>::success(answer(with("partialDuplicateContacts", Json::array({Json{{"contacts", Json::array({contactJson("p", "Lead")})}}}))), "Contact created successfully"), {}},
       true, S::eSuccess, "Contact created successfully"},
      {"validation errors joined",
       {Result<NonCrmValues>::success(answer(with("validationErrors", Json::array({Json{{"indexOfContact", 0}, {"messages", Json::array({"A", "B"})}, {"contact", contactJson("v", "Local")}}}))), "x"), {}},
       false, S::eFailure, "A\nB"},
      {"refused: not the owner",
       {Result<NonCrmValues>::success(answer(with("failedIds", Json::array({Json{{"contact", contactJson("o", "Local")}, {"error", "You may not change this contact"}}}))), "x"), {}},
       false, S::eFailure, "You may not change this contact"},
      {"nothing at all", {Result<NonCrmValues>::success(answer(Json::object()), "x"), {}}, false, S::eInitial, ""},
      {"failure envelope", {Result<NonCrmValues>::failure("Failed"), {}}, false, S::eFailure, "Failed"},
      {"request failed outright", {std::nullopt, QStringLiteral("connection refused")}, false, S::eFailure, "connection refused"},
  };
  // A fresh form for each row, so no state or leftover answer reaches the next one. The answer is
  // queued before submitting because the repository takes it during the write.
  for (const Row& r : rows) {
    Form form;
    form.fillRequired();
    form.repo->answers.push_back(r.answer);
    form.submit(r.localOnly);
    const std::vector<S> seen = form.statuses();
    // Stops the test if too few states came, since front(), back() and the index 1 below depend on
    // them.
    ASSERT_GE(seen.size(), 2u) << r.what;
    EXPECT_EQ(seen.front(), S::eInProgress) << r.what;
    EXPECT_EQ(seen.back(), S::eInitial) << r.what << ": every outcome passes back to eInitial";
    // An answer with no lists at all has no outcome to announce, so the form goes straight from
    // eInProgress to eInitial.
    if (r.outcome == S::eInitial) {
      EXPECT_EQ(seen.size(), 2u) << r.what;
    } else {
      ASSERT_EQ(seen.size(), 3u) << r.what;
      EXPECT_EQ(seen[1], r.outcome) << r.what << " got " << toString(seen[1]).toStdString();
      // For matches the table leaves the text empty, and responseText is not compared.
      if (r.outcome != S::eExactMatch && r.outcome != S::ePartialMatch) {
        EXPECT_EQ(form.states[1].responseText, QString::fromUtf8(r.text)) << r.what;
      }
    }
    EXPECT_EQ(form.repo->localOnly.back(), r.localOnly);
  }
}

// The first group is empty and the second holds two contacts, so the expected size of 2 shows that
// the groups are joined into one list.
TEST(AddContactForm, SimilarContactsKeepTheCandidateAndANewFormStillCreates) {
  Form form;
  form.fillRequired();
  form.repo->answers.push_back({Result<NonCrmValues>::success(
                                    answer(Json{{"partialDuplicateContacts",
                                                 Json::array({Json{{"contacts", Json::array()}},
                                                              Json{{"contacts", Json::array({contactJson("p1", "Local"),
                                                                                             contactJson("p2", "Local")})}}})}}),
                                    "x"),
                                {}});
  form.submit();
  const AddContactState& s = form.bloc->state();
  // submit() returns only after eInitial, so these checks also show that the similar contacts and
  // the candidate outlast the status that announced them.
  ASSERT_TRUE(s.partialContacts);
  EXPECT_EQ(s.partialContacts->size(), 2u);
  ASSERT_TRUE(s.contact);
  // The candidate is what the user typed, Grace, and not one of the contacts found, which are
  // named Sim.
  EXPECT_EQ(s.contact->firstName, "Grace");
  // The review was left: saving again creates, it does not update an empty id.
  form.repo->answers.push_back({Result<NonCrmValues>::success(answer(Json{{"successIds", Json::array({"n"})}}), "ok"), {}});
  form.submit();
  // Two creates in total, one for each submit. The candidate held in the state has an empty id and
  // must not turn the form into an edit.
  EXPECT_EQ(form.repo->created.size(), 2u);
  EXPECT_TRUE(form.repo->updated.empty());
  EXPECT_FALSE(form.repo->created.back().contains("id"));
}

// The names carry the type as a prefix, as in "EAddContactStatus.eInitial".
TEST(AddContactForm, StatusNames) {
  EXPECT_EQ(toString(S::eInitial), "EAddContactStatus.eInitial");
  EXPECT_EQ(toString(S::ePartialMatch), "EAddContactStatus.ePartialMatch");
}

}  // namespace
}  // namespace non_crm_contact
