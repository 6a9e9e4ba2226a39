// The contact form's holder against the GraphQL test server's contact store: a new
// contact stored and read back, an edit that keeps a phone the form does not show, the
// exact and the partial duplicate, an agent refused another user's contact, and a number
// added to a contact (into the mobile field, then the other field).
#include "contact_store_fixture.h"

#include "../../../utils/qstring_printer.h"
#include "features/contacts/data/non_crm_contact_repository.h"
#include "features/contacts/presentation/bloc/add_contact_bloc.h"

namespace contacts::testing {
namespace {

using non_crm_contact::AddContactBloc;
using non_crm_contact::AddContactUseCase;
using non_crm_contact::ContactField;
using S = non_crm_contact::EAddContactStatus;

// A test opens a form with open(), types into it through setField(), and calls save(), which
// submits and waits for the listener that open() attached to record a settled outcome. storedAs()
// then reads the contact store separately from the form, so a test can compare what was stored
// with what the form reported.
class ContactFormAppSync : public ContactStoreAppSync {
 protected:
  // The form's holder, opened as the form opens it; the outcomes it passes through.
  struct Form {
    std::unique_ptr<AddContactBloc> bloc;
    // Settled call states in the order they arrived; eInitial and eInProgress are left out by the
    // listener. save() empties it before each submit.
    std::vector<S> outcomes;
    QString text;
    // Taken from the latest settled state, so a later outcome overwrites it. Check that it holds a
    // value before reading the list.
    std::optional<std::vector<entities::Contact>> similar;
  };
  // No contact opens an empty form, with the number, if given, in the primary phone. A contact
  // alone opens it for editing, and a contact with a number opens it to have that number added to
  // a free phone field.
  std::unique_ptr<Form> open(std::optional<entities::Contact> contact, std::optional<QString> number = std::nullopt) {
    auto f = std::make_unique<Form>();
    f->bloc = std::make_unique<AddContactBloc>(AddContactUseCase::overBackEnd(), std::move(contact), std::move(number),
                                               [] { return QStringLiteral("en-US"); });
    // The listener outlives this function, so it captures the address of the heap-allocated Form,
    // which stays the same when the unique_ptr is returned. A reference to the local f would
    // dangle.
    Form* raw = f.get();
    f->bloc->listen(f->bloc.get(), [raw](const non_crm_contact::AddContactState& s) {
      // save() stops waiting at the first recorded outcome, so recording eInProgress would end the
      // wait before the server had answered.
      if (s.callState == S::eInitial || s.callState == S::eInProgress) return;
      raw->outcomes.push_back(s.callState);
      raw->text = s.responseText;
      raw->similar = s.partialContacts;
    });
    // Sent after listen() so that no state it causes is missed. The tests read prefilled fields
    // straight after open() without waiting, so the fields must be in place by the time this
    // function returns.
    f->bloc->add(non_crm_contact::InitAddContactEvent{});
    return f;
  }
  // Returns the last settled outcome. If none arrives in time, the expectation fails and the
  // result is eInitial, which the listener never records, so a timeout cannot pass for a real
  // outcome. EXPECT is used because GoogleTest's ASSERT macros need a function returning void.
  S save(Form& f, bool localOnly = false) {
    // An outcome left from an earlier save would satisfy the wait at once and be returned as the
    // result of this one.
    f.outcomes.clear();
    f.bloc->add(non_crm_contact::SubmitContactEvent{localOnly});
    EXPECT_TRUE(waitFor([&] { return !f.outcomes.empty(); }));
    return f.outcomes.empty() ? S::eInitial : f.outcomes.back();
  }
  // The service-kept contact of that id as the admin reads it.
  std::optional<entities::Contact> storedAs(Who who, const QString& name, const QString& id) {
    non_crm_contact::NonCrmContactFetchUseCase read;
    // The user stays signed in after the call. The edit test relies on this to open its form as
    // the agent, and a test that continues as somebody else has to sign in again.
    signInAs(who);
    // The name narrows the search on the server and may match several contacts; the id picks the
    // one that is wanted.
    for (const entities::Contact& c : await(read.fetchPrivateOrSharedContacts({}, {}, name)))
      if (c.id == id) return c;
    return std::nullopt;
  }
  // Gives one "name=e164" text per phone in stored order, for example "fax=+15550150004", so
  // comparing lists also checks the order. Null entries are skipped, a missing name or number
  // becomes empty text, and a contact without a phone list gives an empty list.
  static QStringList numbersOf(const entities::Contact& c) {
    QStringList out;
    if (c.phones)
      for (const auto& p : *c.phones)
        if (p) out << p->name.value_or(QString()) + QLatin1Char('=') + p->e164number.value_or(QString());
    return out;
  }
};

TEST_F(ContactFormAppSync, ANewContactIsStoredAndReadBack) {
  signInAs(Who::agent);
  auto form = open(std::nullopt, QStringLiteral("+15550142000"));
  // One number takes three shapes in this test: shown as "+1 (555) 014-2000", sent as number
  // "5550142000" without the country code, and sent as e164number "+15550142000".
  EXPECT_EQ(form->bloc->field(ContactField::primaryPhone), "+1 (555) 014-2000");
  form->bloc->setField(ContactField::firstName, QStringLiteral("Zoë 😀"));
  form->bloc->setField(ContactField::lastName, QStringLiteral("שלום"));
  form->bloc->setField(ContactField::companyName, QString(300, QLatin1Char('c')));
  ASSERT_EQ(save(*form), S::eSuccess);
  EXPECT_EQ(form->text, "Contact created successfully");
  const Json sent = server->received("nonCrmUpsertContact")["input"];
  // With false, the server reports contacts that match in part instead of storing the new one,
  // which is what lets the form offer a review.
  EXPECT_EQ(sent["allowPartialMatchContact"], false);
  ASSERT_EQ(sent["contacts"].size(), 1u);
  EXPECT_EQ(sent["contacts"][0]["phones"][0]["number"], "5550142000");
  EXPECT_EQ(sent["contacts"][0]["phones"][0]["e164number"], "+15550142000");

  signInAs(Who::agent);
  non_crm_contact::NonCrmContactFetchUseCase read;
  const auto found = await(read.fetchPrivateOrSharedContacts({"user-1"}, {}, QStringLiteral("Zoë")));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].lastName, "שלום");
  EXPECT_EQ(found[0].company, QString(300, QLatin1Char('c'))) << "long texts intact";
  // The test sets neither type nor entity, so Private and Local are what the form gives a new
  // contact by itself.
  EXPECT_EQ(found[0].type, "Private");
  EXPECT_EQ(found[0].entity, "Local");
}

TEST_F(ContactFormAppSync, AnEditKeepsAPhoneTheFormDoesNotShow) {
  Json store = contactStore();
  Json four = storedContact("own-four", "Four", "Phones", "Private", "Local", "+15550150001", "user-1");
  // Replaces the single phone that storedContact() made. The first three names correspond to phone
  // fields of the form; "fax" has none, so it is the entry a careless save would drop.
  four["phones"] = Json::array({Json{{"name", "Primary phone"}, {"number", "5550150001"}, {"e164number", "+15550150001"}},
                                Json{{"name", "Mobile phone"}, {"number", "5550150002"}, {"e164number", "+15550150002"}},
                                Json{{"name", "Other phone"}, {"number", "5550150003"}, {"e164number", "+15550150003"}},
                                Json{{"name", "fax"}, {"number", "5550150004"}, {"e164number", "+15550150004"}}});
  store["contacts"].push_back(four);
  server->setContacts(store);
  const auto opened = storedAs(Who::agent, QStringLiteral("Four"), QStringLiteral("own-four"));
  ASSERT_TRUE(opened);
  auto form = open(opened);
  EXPECT_EQ(form->bloc->field(ContactField::otherPhone), "+1 (555) 015-0003");
  // Only the company changes, so any difference in the phones afterwards comes from the save
  // itself.
  form->bloc->setField(ContactField::companyName, QStringLiteral("Quad Ltd"));
  ASSERT_EQ(save(*form), S::eSuccess);
  // A contact that was opened for editing is written through nonCrmUpdateContact, while a new one
  // goes through nonCrmUpsertContact.
  EXPECT_EQ(server->received("nonCrmUpdateContact")["input"]["allowPartialMatchContact"], false);
  const auto after = storedAs(Who::agent, QStringLiteral("Four"), QStringLiteral("own-four"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->company, "Quad Ltd");
  EXPECT_EQ(numbersOf(*after), (QStringList{"Primary phone=+15550150001", "Mobile phone=+15550150002",
                                            "Other phone=+15550150003", "fax=+15550150004"}));
}

TEST_F(ContactFormAppSync, DuplicatesAndRefusals) {
  signInAs(Who::admin);
  // Kim Team's own names and number: an exact duplicate, nothing stored.
  auto exact = open(std::nullopt, QStringLiteral("+15550106"));
  // The match ignores letter case and phone punctuation: "kim TEAM" equals Kim Team, and "+1 (555)
  // 010-6" reduces to +15550106.
  exact->bloc->setField(ContactField::firstName, QStringLiteral("kim"));
  exact->bloc->setField(ContactField::lastName, QStringLiteral("TEAM"));
  exact->bloc->setField(ContactField::primaryPhone, QStringLiteral("+1 (555) 010-6"));
  EXPECT_EQ(save(*exact), S::eExactMatch);

  // Only the number is Kim's: the similar contacts, Kim among them, for the review.
  auto similar = open(std::nullopt);
  similar->bloc->setField(ContactField::firstName, QStringLiteral("Kimberly"));
  similar->bloc->setField(ContactField::lastName, QStringLiteral("Other"));
  similar->bloc->setField(ContactField::primaryPhone, QStringLiteral("+15550106"));
  ASSERT_EQ(save(*similar), S::ePartialMatch);
  ASSERT_TRUE(similar->similar);
  ASSERT_EQ(similar->similar->size(), 1u);
  EXPECT_EQ(similar->similar->front().id, "shared-kim");
  // The typed contact stays in the state next to the similar ones, so the review has both sides to
  // work with.
  ASSERT_TRUE(similar->bloc->state().contact);
  EXPECT_EQ(similar->bloc->state().contact->firstName, "Kimberly");

  // An agent may not change a contact an administrator made: the reason is shown.
  const auto kim = storedAs(Who::admin, QStringLiteral("Kim"), QStringLiteral("shared-kim"));
  ASSERT_TRUE(kim);
  // storedAs() left the admin signed in; without this switch the save would run with the admin's
  // rights and test nothing about refusal.
  signInAs(Who::agent);
  auto notMine = open(kim);
  notMine->bloc->setField(ContactField::companyName, QStringLiteral("Mine now"));
  EXPECT_EQ(save(*notMine), S::eFailure);
  // The wording is the server's own error for the refused id, passed through to the form's text.
  EXPECT_EQ(notMine->text, "You may not change this contact");

  // A request that fails outright ends the save as a failure with its text.
  server->setNext("nonCrmUpsertContact", "error");
  auto broken = open(std::nullopt);
  broken->bloc->setField(ContactField::firstName, QStringLiteral("Err"));
  broken->bloc->setField(ContactField::lastName, QStringLiteral("Or"));
  broken->bloc->setField(ContactField::primaryPhone, QStringLiteral("+15550199000"));
  EXPECT_EQ(save(*broken), S::eFailure);
  EXPECT_FALSE(broken->text.isEmpty());
}

TEST_F(ContactFormAppSync, ANumberAddedToAContactGoesToMobileThenOther) {
  signInAs(Who::agent);
  auto own = open(std::nullopt, QStringLiteral("+15550160001"));
  own->bloc->setField(ContactField::firstName, QStringLiteral("Add"));
  own->bloc->setField(ContactField::lastName, QStringLiteral("Tome"));
  ASSERT_EQ(save(*own), S::eSuccess);
  non_crm_contact::NonCrmContactFetchUseCase read;
  auto found = await(read.fetchPrivateOrSharedContacts({"user-1"}, {}, QStringLiteral("Tome")));
  ASSERT_EQ(found.size(), 1u);

  // The primary phone is taken, so the added number goes to the mobile field. It is shown with the
  // country code split off and the rest grouped: +447700900123 becomes "+44 770 090 0123".
  auto first = open(found[0], QStringLiteral("+447700900123"));
  EXPECT_EQ(first->bloc->field(ContactField::mobilePhone), "+44 770 090 0123");
  ASSERT_EQ(save(*first), S::eSuccess);
  // Read again because the next form must open the contact with its mobile phone filled. The
  // earlier copy still has that field free, and the second number would land there instead of in
  // the other field.
  found = await(read.fetchPrivateOrSharedContacts({"user-1"}, {}, QStringLiteral("Tome")));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(numbersOf(found[0]), (QStringList{"Primary phone=+15550160001", "Mobile phone=+447700900123"}));

  auto second = open(found[0], QStringLiteral("+15550160003"));
  EXPECT_EQ(second->bloc->field(ContactField::otherPhone), "+1 (555) 016-0003");
  ASSERT_EQ(save(*second), S::eSuccess);
  found = await(read.fetchPrivateOrSharedContacts({"user-1"}, {}, QStringLiteral("Tome")));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(numbersOf(found[0]), (QStringList{"Primary phone=+15550160001", "Mobile phone=+447700900123",
                                              "Other phone=+15550160003"}));
}

}  // namespace
}  // namespace contacts::testing
