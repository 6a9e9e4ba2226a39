// The duplicate review's and the contact merge's rules: the review row's menu by role and
// creator, the CRM edit link, the inputs written from a typed contact, the merge's field
// rows and chips per kind, what stops a merge, and the merged contact's input (choices,
// unchosen fields and phones kept by the written contact).
#include <gtest/gtest.h>

#include "../../../utils/qstring_printer.h"
#include "features/contacts/presentation/bloc/merge_contact_bloc.h"

namespace contacts {
namespace {

// The type also decides the entity: "CRM" gives "Contact", and the other types give "Local". A
// null team leaves teamId absent, whereas an empty creator is stored as an empty text, which the
// menu test uses for a contact without creator.
entities::Contact contact(const char* id, const char* type, const char* createdBy, const char* team = nullptr) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QStringLiteral("Kim");
  c.lastName = QStringLiteral("Team");
  c.type = QString::fromLatin1(type);
  c.entity = type == QLatin1String("CRM") ? QStringLiteral("Contact") : QStringLiteral("Local");
  c.createdByUserId = QString::fromLatin1(createdBy);
  if (team) c.teamId = QString::fromLatin1(team);
  return c;
}

// Only name and e164number are filled in. A national number in a result must therefore have been
// worked out from the e164number text, which may hold blanks and hyphens as typed.
entities::NonCrmPhonesTypes phone(const char* name, const char* e164) {
  entities::NonCrmPhonesTypes p;
  p.name = QString::fromUtf8(name);
  p.e164number = QString::fromUtf8(e164);
  return p;
}

ContactViewer viewer(const char* id, bool admin, QStringList teams = {}) {
  ContactViewer v;
  v.userId = QString::fromLatin1(id);
  v.isAdmin = admin;
  v.supervisedTeamIds = std::move(teams);
  return v;
}

QStringList labels(const std::vector<ReviewMenuEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.label;
  return out;
}

TEST(ReviewMenu, EntriesByRoleCreatorTypeAndTeam) {
  const QString merge = QStringLiteral("Merge contact"), del = QStringLiteral("Delete contact");
  // The expected labels are in menu order, and an empty list means that the row shows no menu.
  struct Case {
    const char* name;
    entities::Contact c;
    ContactViewer v;
    QStringList expected;
  };
  // The CRM type is decided first and overrides every role. For the others, an administrator or
  // the creator of a private contact gets both entries, while the creator of a shared contact and
  // a supervisor whose list holds the contact's team get merge only. In the last row both ids are
  // empty and so equal, yet that must not count as being the creator.
  const Case cases[] = {
      {"CRM: only the two CRM entries, whoever looks", contact("c", "CRM", "u2"), viewer("u1", false),
       {"Go to CRM to Edit", "Go to CRM to Delete"}},
      {"CRM for an administrator too", contact("c", "CRM", "u1"), viewer("u1", true),
       {"Go to CRM to Edit", "Go to CRM to Delete"}},
      {"administrator, someone else's shared contact", contact("s", "Shared", "u2"), viewer("u1", true), {merge, del}},
      {"administrator, someone else's private contact", contact("p", "Private", "u2"), viewer("u1", true), {merge, del}},
      {"creator of a private contact", contact("p", "Private", "u1"), viewer("u1", false), {merge, del}},
      {"creator of a shared contact: merge, not delete", contact("s", "Shared", "u1"), viewer("u1", false), {merge}},
      {"supervisor of the contact's team: merge only", contact("s", "Shared", "u2", "team-a"),
       viewer("u1", false, {"team-a"}), {merge}},
      {"supervisor of another team: nothing", contact("s", "Shared", "u2", "team-a"), viewer("u1", false, {"team-b"}),
       {}},
      {"neither creator nor admin nor supervisor: no menu", contact("s", "Shared", "u2"), viewer("u1", false), {}},
      {"no signed-in id never matches a contact without creator", contact("s", "Private", ""), viewer("", false), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(reviewMenuEntries(c.c, c.v)), c.expected) << c.name;

  // The creator of a private contact gets both entries, so one call is enough to check the icon,
  // size and value of each.
  const auto entries = reviewMenuEntries(contact("p", "Private", "u1"), viewer("u1", false));
  EXPECT_EQ(entries[0].asset, "assets/images/ic_merge_contact.svg");
  EXPECT_EQ(entries[0].iconSize, 24);
  EXPECT_EQ(entries[1].asset, "assets/images/ic_delete32.svg");
  EXPECT_EQ(entries[1].iconSize, 26);
  // The numbers behind the entries are pinned, so reordering the enumeration shows up here.
  EXPECT_EQ(int(entries[0].value), 0);
  EXPECT_EQ(int(entries[1].value), 1);
}

TEST(ReviewRow, CrmLinkNameAndTexts) {
  entities::Contact c = contact("c", "CRM", "u1");
  EXPECT_EQ(crmEditLink(c), std::nullopt) << "no link: nothing opens";
  // The link is made by exchanging the last four characters for "edit": ".../17/view" becomes
  // ".../17/edit". With "view" alone nothing would be left in front, so there is no link.
  c.deeplinkUrl = QStringLiteral("view");
  EXPECT_EQ(crmEditLink(c), std::nullopt) << "four characters leave no page";
  c.deeplinkUrl = QStringLiteral("https://crm.example.com/contacts/17/view");
  EXPECT_EQ(crmEditLink(c), "https://crm.example.com/contacts/17/edit");

  entities::Contact bare;
  bare.id = QStringLiteral("x");
  EXPECT_EQ(reviewRowName(bare), "") << "no names and no company: an empty line, not \"null\"";
  EXPECT_EQ(contactTypeLine(bare), " | ");
  // The company does not appear in the name, but its presence changes the result from empty text
  // to the two empty names with the blank between them. The detail line is where the company
  // itself is shown.
  bare.companyName = QStringLiteral("Acme");
  EXPECT_EQ(reviewRowName(bare), " ");
  // Markup in a name has to come through as plain characters, neither stripped nor escaped.
  bare.firstName = QStringLiteral("<b>Ada</b>");
  EXPECT_EQ(reviewRowName(bare), "<b>Ada</b> ");
  // The contact still has createdByUserId "u1", so this also shows that the line does not fall
  // back to the id.
  c.owner.reset();
  EXPECT_EQ(contactCreatorLine(c), "Created by | ") << "a CRM contact without owner";

  // Two similar contacts of one name: the number and the company tell them apart.
  entities::Contact a;
  a.firstName = QStringLiteral("Ximena");
  a.lastName = QStringLiteral("Ruiz");
  a.phoneNumbers = {QStringLiteral("+12125550133")};
  a.companyName = QStringLiteral("Acme");
  // The copy gives both contacts the same name. After that only the place of the number differs: a
  // has it in phoneNumbers, b in phones, and the detail line must find it in either.
  entities::Contact b = a;
  b.phoneNumbers = {};
  entities::NonCrmPhonesTypes phone;
  // Only number is set, so the detail line cannot depend on e164number being there.
  phone.number = QStringLiteral("+12125550144");
  b.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone};
  // Without a company the separating dot has to go as well, which the expected text for b shows.
  b.companyName.reset();
  EXPECT_EQ(reviewRowName(a), reviewRowName(b));
  EXPECT_EQ(reviewRowDetail(a), QStringLiteral("+1 (212) 555-0133 \u00b7 Acme"));
  EXPECT_EQ(reviewRowDetail(b), QStringLiteral("+1 (212) 555-0144"));
  EXPECT_EQ(reviewRowDetail(bare), QStringLiteral("Acme")) << "the company alone";
  EXPECT_EQ(reviewRowDetail(entities::Contact{}), QString());

  // Initials: the first letters of the names; a deleted contact (its first name holds
  // the "***" mark) has none, so its avatar is the plain picture, not "*R".
  entities::Contact person;
  // The lower-case first letter checks that initials are raised to capitals: "ethan" gives E.
  person.firstName = QStringLiteral("ethan");
  person.lastName = QStringLiteral("Turner");
  EXPECT_EQ(contactRowInitials(person), "ET");
  person.firstName = QStringLiteral("***");
  person.lastName = QStringLiteral("Reyes");
  EXPECT_EQ(contactRowInitials(person), "");
  // The mark counts anywhere in the first name, so "Ana ***" has no initials although it starts
  // with a letter.
  person.firstName = QStringLiteral("Ana ***");
  EXPECT_EQ(contactRowInitials(person), "");
}

TEST(ReviewInputs, PhonesAddressAndIdAsTheServiceTakesThem) {
  // The national part is the digits after the first blank: "+44 20 7946-0958" leaves "20
  // 7946-0958", hence 2079460958. The E.164 form keeps the plus and all the digits and drops
  // blanks, brackets and hyphens.
  EXPECT_EQ(nationalDigitsOf(QStringLiteral("+44 20 7946-0958")), "2079460958");
  EXPECT_EQ(e164Of(QStringLiteral("+44 20 (7946)-0958")), "+442079460958");
  EXPECT_EQ(nationalDigitsOf(QStringLiteral("+12025550143")), "") << "no blank after the dial code: no national part";

  entities::Contact c;
  // Names outside Latin-1, one with an emoji and one written right to left, must reach the input
  // unchanged.
  c.firstName = QStringLiteral("Zoë 😀");
  c.lastName = QStringLiteral("עברית");
  c.type = QStringLiteral("Private");
  c.company = QStringLiteral("Acme");
  // The second entry is absent, to see that it keeps its place in the list as an empty object.
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone("Primary phone", "+1 202-555-0143"),
                                                                     std::nullopt};
  const Json created = reviewCreateInput(c).toJson();
  EXPECT_EQ(created["id"], "") << "the id key is sent for a new contact too";
  EXPECT_EQ(created["entity"], "Local");
  EXPECT_EQ(created["firstName"], "Zoë 😀");
  EXPECT_EQ(created["lastName"], "עברית");
  EXPECT_EQ(created["company"], "Acme");
  EXPECT_EQ(created["address"], Json::object()) << "no address: an empty map";
  EXPECT_EQ(created["phones"][0], (Json{{"name", "Primary phone"}, {"number", "2025550143"}, {"e164number", "+12025550143"}}));
  EXPECT_FALSE(created.contains("title")) << "absent values left out";

  c.id = QStringLiteral("own-1");
  // The first and third members are set, so only address1 and city are written; the absent ones
  // leave no key, not a null.
  c.address = entities::NonCrmAddressType{QStringLiteral("1 Main St"), std::nullopt, QStringLiteral("Springfield"),
                                          std::nullopt};
  const Json updated = reviewUpdateInput(c).toJson();
  EXPECT_EQ(updated["id"], "own-1");
  EXPECT_EQ(updated["address"], (Json{{"address1", "1 Main St"}, {"city", "Springfield"}}));
  // The size is asserted first because the next line reads the second element.
  ASSERT_EQ(updated["phones"].size(), 2u);
  EXPECT_EQ(updated["phones"][1], Json::object()) << "an absent entry has none of the keys";
}

TEST(ReviewOutcomes, DeleteFailureTextAndSavesThatStoredNothing) {
  // The service's error comes as JSON inside a longer text, here with words before it and a blank
  // after it; only the details value is shown. Text without JSON, broken JSON and JSON without
  // that key all give empty text, not an exception.
  EXPECT_EQ(deleteFailureText(QStringLiteral("GraphQL error: {\"details\": \"Contact is locked\"} ")), "Contact is locked");
  EXPECT_EQ(deleteFailureText(QStringLiteral("no json")), "");
  EXPECT_EQ(deleteFailureText(QStringLiteral("x {not json")), "");
  EXPECT_EQ(deleteFailureText(QStringLiteral("{\"other\": 1}")), "");

  // One written id outweighs a duplicate report in the same answer, so the reason is absent and
  // the contact counts as saved.
  NonCrmValues saved;
  saved.successIds = QStringList{QStringLiteral("n1")};
  saved.exactDuplicateContacts = std::vector<DuplicateContacts>{DuplicateContacts{}};
  EXPECT_EQ(unsavedReason(saved), std::nullopt) << "a written id is a save";
  // An id list that is present but empty is not a save, so here the duplicate report decides the
  // text.
  NonCrmValues exact;
  exact.successIds = QStringList{};
  exact.exactDuplicateContacts = std::vector<DuplicateContacts>{DuplicateContacts{}};
  EXPECT_EQ(unsavedReason(exact), exactDuplicateText());
  NonCrmValues invalid;
  ValidationErrors e;
  // Several messages are joined with line breaks into one text.
  e.messages = std::vector<Json>{"First name or last name is required", "Bad phone"};
  invalid.validationErrors = std::vector<ValidationErrors>{e};
  EXPECT_EQ(unsavedReason(invalid), "First name or last name is required\nBad phone");
  NonCrmValues refused;
  FailedIds f;
  f.error = QStringLiteral("You may not change this contact");
  refused.failedIds = std::vector<FailedIds>{f};
  EXPECT_EQ(unsavedReason(refused), "You may not change this contact");
  EXPECT_EQ(unsavedReason(NonCrmValues{}), std::nullopt) << "nothing named: taken as saved";
}

// A new contact typed in the form and a stored one of the service.
struct MergePair {
  entities::Contact typed;
  entities::Contact stored;
};
// Builds two contacts that differ wherever a result must show its source. Title, department and
// address are only on the stored side and the e-mail only on the typed side; typed numbers end in
// 0101 to 0105, stored ones in 0111 to 0115. Both counts must lie between 0 and 5, the length of
// the number lists.
MergePair pair(int typedPhones, int storedPhones) {
  MergePair p;
  p.typed.firstName = QStringLiteral("Kimberly");
  p.typed.lastName = QStringLiteral("Team");
  p.typed.type = QStringLiteral("Private");
  p.typed.emailAddress = QStringLiteral("kim@new.example");
  // The optional list has to hold a value before the loop appends through it, and with a count of
  // 0 it stays an empty list, not an absent one.
  p.typed.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{};
  const char* typedNumbers[] = {"+1 202-555-0101", "+1 202-555-0102", "+1 202-555-0103", "+1 202-555-0104",
                                "+1 202-555-0105"};
  for (int i = 0; i < typedPhones; ++i) p.typed.phones->push_back(phone("typed", typedNumbers[i]));
  p.stored = contact("shared-kim", "Shared", "user-admin");
  p.stored.title = QStringLiteral("Dr");
  p.stored.department = QStringLiteral("Sales");
  p.stored.address = entities::NonCrmAddressType{QStringLiteral("1 Main St"), std::nullopt, std::nullopt, std::nullopt};
  p.stored.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{};
  const char* storedNumbers[] = {"+12025550111", "+12025550112", "+12025550113", "+12025550114", "+12025550115"};
  for (int i = 0; i < storedPhones; ++i) p.stored.phones->push_back(phone("work", storedNumbers[i]));
  return p;
}

QStringList rowLabels(const std::vector<MergeFieldRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.label;
  return out;
}

TEST(MergeRows, FieldRowsPerKindAndHiddenWhenBothEmpty) {
  // One typed phone against four stored ones: there are rows for the first three places only, and
  // two of them have no typed number.
  const MergePair p = pair(1, 4);
  const MergeContactState s = MergeContactState::initial(p.typed, p.stored);
  const auto rows = mergeFieldRows(s);
  EXPECT_EQ(rowLabels(rows), (QStringList{"Title", "First Name*", "Last Name*", "Primary phone*", "Mobile phone",
                                          "Other phone", "Email address", "Department", "Address 1"}))
      << "company, address 2, city, zip and country are empty on both sides";
  // The new contact's phone as typed; the existing one's in its display form; empty text
  // where a contact has no phone at that place; "Other phone" is the third phone.
  EXPECT_EQ(rows[3].newValue, "+1 202-555-0101");
  EXPECT_EQ(rows[4].newValue, "") << "fewer phones than the row needs: empty text";
  // Of the stored numbers 0111 to 0114 the third ends in 0113; seeing 0114 would mean that the
  // last phone had been taken. Only a fragment is compared because the number is shown formatted.
  const QString thirdShown = *rows[5].existingValue;
  EXPECT_TRUE(thirdShown.contains(QStringLiteral("0113"))) << thirdShown.toStdString();
  EXPECT_EQ(rows[0].newValue, std::nullopt) << "the new contact has no title";
  EXPECT_EQ(rows[0].existingValue, "Dr");

  // Two empty contacts give no rows at all, yet the three starred fields still have to be chosen
  // before merging is enabled. The rule does not check whether such a row is on display.
  MergeContactState noNames = MergeContactState::initial(entities::Contact{}, entities::Contact{});
  EXPECT_TRUE(mergeFieldRows(noNames).empty());
  noNames.isContactFirstName = noNames.isContactLastName = noNames.isContactPrimaryPhone = true;
  EXPECT_TRUE(mergeEnabled(noNames)) << "the button's rule reads the choices only";
}

TEST(MergeRows, SharingStartsFromTheEditedOrTheExistingContact) {
  MergePair p = pair(1, 1);
  // Follow the types when reading this flag: it is false for the stored contact's "Shared" and
  // true for the typed contact's "Private". Giving the typed contact an id is what switches the
  // source.
  EXPECT_FALSE(MergeContactState::initial(p.typed, p.stored).isContactShare) << "a new contact: the existing one's type";
  p.typed.id = QStringLiteral("own-1");
  EXPECT_TRUE(MergeContactState::initial(p.typed, p.stored).isContactShare) << "an edited contact: its own type";
}

TEST(MergeRefusal, PrincipalAndPrivilegeRules) {
  MergePair p = pair(1, 1);
  // For principal, true keeps the edited contact, false keeps the existing one, and no value means
  // that nothing has been chosen. An absent toast means the merge may go ahead.
  struct Case {
    const char* name;
    bool edited;
    const char* existingType;
    std::optional<bool> principal;
    bool admin;
    std::optional<QString> toast;
  };
  const QString priv = QStringLiteral("You do not have sufficient privileges to merge and delete a shared contact");
  const QString pick = QStringLiteral("Please select a principal contact to merge against");
  // A missing choice is reported before privileges matter, so an administrator gets that text too.
  // The privilege text needs three things at once: no administrator, the edited contact kept, and
  // a shared existing contact, which the merge would delete.
  const Case cases[] = {
      {"new contact: no principal needed", false, "Shared", std::nullopt, false, std::nullopt},
      {"edited, none chosen", true, "Shared", std::nullopt, false, pick},
      {"edited, none chosen, administrator", true, "Private", std::nullopt, true, pick},
      {"agent keeps the edited contact over a shared one", true, "Shared", true, false, priv},
      {"administrator may", true, "Shared", true, true, std::nullopt},
      {"agent keeps the existing shared contact", true, "Shared", false, false, std::nullopt},
      {"agent keeps the edited contact over a private one", true, "Private", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // An empty id turns the contact back into a new one, so a row does not inherit the id set by
    // the row before it.
    p.typed.id = c.edited ? QStringLiteral("own-1") : QString();
    p.stored.type = QString::fromLatin1(c.existingType);
    // The state is built after the id and type are set, because initial() works out its starting
    // values from the contacts it is given.
    MergeContactState s = MergeContactState::initial(p.typed, p.stored);
    s.isPrincipalContact = c.principal;
    EXPECT_EQ(mergeRefusal(s, c.admin), c.toast) << c.name;
  }
}

TEST(MergedInput, ChosenFieldsUnchosenKeptAndPhonesByPosition) {
  MergePair p = pair(2, 5);
  MergeContactState s = MergeContactState::initial(p.typed, p.stored);
  // For each field, true takes the new contact's value and false the existing one's. Fields
  // without a choice, such as title, come from the contact being written.
  s.isContactFirstName = true;
  s.isContactLastName = false;
  s.isContactPrimaryPhone = true;
  s.isContactEmail = true;
  // By position, the phones are: first chosen from the new contact, 0101; second and third without
  // a choice, so 0112 and 0113 from the stored contact; then its remaining 0114 and 0115. That
  // makes five.
  const Json in = mergedContactInput(s).toJson();
  EXPECT_EQ(in["id"], "shared-kim") << "a new contact merges into the existing id";
  EXPECT_EQ(in["firstName"], "Kimberly");
  EXPECT_EQ(in["lastName"], "Team");
  EXPECT_EQ(in["emailAddress"], "kim@new.example");
  EXPECT_EQ(in["title"], "Dr") << "not chosen: the written contact keeps its title";
  EXPECT_EQ(in["department"], "Sales");
  EXPECT_EQ(in["address"], (Json{{"address1", "1 Main St"}}));
  EXPECT_EQ(in["entity"], "Local");
  EXPECT_EQ(in["type"], "Shared");
  ASSERT_EQ(in["phones"].size(), 5u) << "the chosen primary, the kept mobile and other, and the kept 4th and 5th";
  EXPECT_EQ(in["phones"][0], (Json{{"name", "Primary phone"}, {"number", "2025550101"}, {"e164number", "+12025550101"}}));
  EXPECT_EQ(in["phones"][1]["name"], "Mobile phone");
  EXPECT_EQ(in["phones"][1]["e164number"], "+12025550112");
  EXPECT_EQ(in["phones"][2]["name"], "Other phone");
  EXPECT_EQ(in["phones"][2]["e164number"], "+12025550113") << "the third phone, not the last";
  EXPECT_EQ(in["phones"][3]["e164number"], "+12025550114");
  EXPECT_EQ(in["phones"][4]["e164number"], "+12025550115");

  // Other phone chosen from the new contact, which has only two: none of that kind.
  s.isContactOtherPhone = true;
  const Json fewer = mergedContactInput(s).toJson();
  ASSERT_EQ(fewer["phones"].size(), 4u);
  EXPECT_EQ(fewer["phones"][2]["e164number"], "+12025550114");
}

TEST(MergedInput, EditedPrincipalKeepsItsIdSharingAndItsOwnValues) {
  // Here the edited contact is the one written and has no phones, while the stored one has five.
  // Unchosen values must now come from the typed side.
  MergePair p = pair(0, 5);
  p.typed.id = QStringLiteral("own-1");
  MergeContactState s = MergeContactState::initial(p.typed, p.stored);
  s.isPrincipalContact = true;
  s.isContactFirstName = false;
  s.isContactLastName = true;
  // The primary phone is taken from the stored contact, 0111. It is the only number carried over:
  // 0112 to 0115 belong to the contact that is not kept.
  s.isContactPrimaryPhone = false;
  const Json in = mergedContactInput(s).toJson();
  EXPECT_EQ(in["id"], "own-1");
  EXPECT_EQ(in["type"], "Private");
  // The first name was chosen from the stored contact, so "Kim" replaces "Kimberly" although the
  // edited contact is the principal.
  EXPECT_EQ(in["firstName"], "Kim");
  EXPECT_FALSE(in.contains("title")) << "the kept edited contact has no title";
  EXPECT_EQ(in["emailAddress"], "kim@new.example");
  ASSERT_EQ(in["phones"].size(), 1u) << "a contact with no phones keeps none but the chosen primary";
  EXPECT_EQ(in["phones"][0]["e164number"], "+12025550111");
  EXPECT_EQ(in["phones"][0]["name"], "Primary phone");
}

}  // namespace
}  // namespace contacts
