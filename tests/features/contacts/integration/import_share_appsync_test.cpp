// The import of the computer's contacts and the bulk sharing against the GraphQL test
// server: vCard cards imported as Private and as Shared through the import-type sheet's
// holder, with one card a duplicate of a shared contact and one invalid; and two private
// contacts of the signed-in agent shared with the organisation, their type changed at
// the server.
#include "contact_store_fixture.h"

#include "../../../utils/qstring_printer.h"
#include "await_task.h"
#include "features/contacts/presentation/bloc/choose_contact_bloc.h"
#include "features/contacts/presentation/bloc/share_contacts_bloc.h"
#include "platform/contacts_store/vcard_reader.h"
#include "services/contact_service.h"

namespace contacts::testing {
namespace {

using ImportAndShareAnswers = ContactStoreAppSync;

// A new contact, a copy of "Sam 100%_Shared" on his number, and a card whose only phone
// has no digits.
const char* kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nadia Newcomer\r\nN:Newcomer;Nadia;;;\r\nTEL;TYPE=CELL:+44 20 7946 0958\r\n"
    "EMAIL:nadia@example.com\r\nORG:Fresh Co\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Sam 100%_Shared\r\nN:100%_Shared;Sam\r\nTEL;CELL:+15550104\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ivan Invalid\r\nN:Invalid;Ivan;;;\r\nTEL;TYPE=cell:n/a\r\nEND:VCARD\r\n";

// Runs the three cards through a fresh holder and returns the states the import emitted, in order.
// The type goes in twice, as the sheet's choice and inside the import event. The result of the
// wait is dropped, so after 15 seconds without three states the shorter list comes back and the
// caller's size check reports it.
std::vector<ChooseContactState> importAll(EContactImportType type) {
  const contacts_store::VCardRead read = contacts_store::readVCards(QByteArray(kCards));
  ChooseContactBloc bloc;
  std::vector<ChooseContactState> seen;
  QObject context;
  bloc.listen(&context, [&](const ChooseContactState& s) { seen.push_back(s); });
  bloc.add(ChooseContactTypeChanged{type});
  // Drops what the type change emitted, so that index 0 is the import's progress state; the caller
  // reads the states by position.
  seen.clear();
  bloc.add(ImportSelectedContactsEvent{read.contacts, type});
  waitFor([&] { return seen.size() >= 3; }, 15000);
  return seen;
}

// Asks the service anew on each call, so the answer shows what the server holds and not what a
// holder keeps in memory. The first name must match exactly, the first hit wins, and no hit gives
// an empty optional.
std::optional<services::ContactModel> served(const QString& first) {
  services::ContactService service;
  const auto list = kqtest::awaitTask(
      service.fetchPrivateOrSharedContacts(50, 0, QString(), {QStringLiteral("Private"), QStringLiteral("Shared")}));
  for (const auto& c : list)
    if (c.firstName == first) return c;
  return std::nullopt;
}

TEST_F(ImportAndShareAnswers, CardsImportAsPrivateOrSharedWithTheDuplicateReported) {
  for (const auto type : {EContactImportType::ePrivate, EContactImportType::eShareWithOrg}) {
    // Puts the store back before each type. Otherwise the Nadia stored as Private in the first
    // round would still be there when the second round imports her card and looks her up.
    server->setContacts(contactStore());
    const std::vector<ChooseContactState> seen = importAll(type);
    // Three cards do not mean one state per card: the three states are progress, success and
    // duplicate, and the invalid card has none of its own among them. The check is fatal because
    // the lines below index the list.
    ASSERT_EQ(seen.size(), 3u) << int(type);
    EXPECT_EQ(seen[0].status, EImportContactStatus::eInProgress);
    EXPECT_EQ(seen[1].status, EImportContactStatus::eSuccess);
    EXPECT_EQ(seen[1].responseText, QStringLiteral("Contact imported successfully"));
    EXPECT_EQ(seen[2].status, EImportContactStatus::eExactMatch) << "the duplicate, after the success";
    EXPECT_EQ(seen[2].responseText,
              QStringLiteral("Could not import 1 contact(s) as they were detected as duplicate contacts."));
    ASSERT_EQ(seen[2].contacts.size(), 1u);
    EXPECT_EQ(seen[2].contacts[0].id, QStringLiteral("shared-sam")) << "the existing contact it duplicates";

    // The duplicate and the invalid card travel too, so sorting them out is left to the server. No
    // contact carries an id, since none of them exists there yet from the client's point of view.
    const Json sent = server->received("nonCrmBulkImportContact")["input"]["contacts"];
    ASSERT_EQ(sent.size(), 3u);
    const QString typeText = type == EContactImportType::ePrivate ? QStringLiteral("Private") : QStringLiteral("Shared");
    for (const Json& c : sent) {
      EXPECT_EQ(QString::fromStdString(c["type"].get<std::string>()), typeText);
      EXPECT_EQ(c["entity"], "Local");
      EXPECT_FALSE(c.contains("id"));
    }
    EXPECT_EQ(sent[0]["countryCode"], "GB");
    // Traced from the card: "+44 20 7946 0958" loses its spaces to become +442079460958, the
    // country code 44 is split off to leave 2079460958 and gives the country GB, and TYPE=CELL
    // turns into the label "Mobile phone".
    EXPECT_EQ(sent[0]["phones"][0], (Json{{"name", "Mobile phone"}, {"number", "2079460958"}, {"e164number", "+442079460958"}}));
    EXPECT_EQ(sent[0]["company"], "Fresh Co");
    EXPECT_EQ(sent[0]["emailAddress"], "nadia@example.com");

    const auto nadia = served(QStringLiteral("Nadia"));
    ASSERT_TRUE(nadia) << "the new contact is served";
    EXPECT_EQ(nadia->type, typeText);
    EXPECT_FALSE(served(QStringLiteral("Ivan"))) << "the invalid card is not stored";
  }
}

TEST_F(ImportAndShareAnswers, EmojiAndRightToLeftNamesRoundTrip) {
  // The N field holds the family name first, so the emoji becomes the last name and the Arabic
  // word the first name. The emoji lies outside the basic plane: four bytes in the UTF-8 card, two
  // code units in a QString, which a conversion that cuts by unit would break.
  const QByteArray card = QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\u0633\u0627\u0631\u0629 \U0001F600\r\n"
                                         "N:\U0001F600;\u0633\u0627\u0631\u0629;;;\r\nTEL;TYPE=cell:+15550109876\r\nEND:VCARD\r\n")
                              .toUtf8();
  const contacts_store::VCardRead read = contacts_store::readVCards(card);
  ASSERT_EQ(read.contacts.size(), 1u);
  ChooseContactBloc bloc;
  // No type change is sent before this import; the type inside the event is enough.
  bloc.add(ImportSelectedContactsEvent{read.contacts, EContactImportType::ePrivate});
  ASSERT_TRUE(waitFor([&] { return bloc.state().status == EImportContactStatus::eSuccess; }));
  const auto back = served(QString::fromUtf8("\u0633\u0627\u0631\u0629"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->lastName, QString::fromUtf8("\U0001F600"));
  EXPECT_EQ(back->type, QStringLiteral("Private"));
}

TEST_F(ImportAndShareAnswers, OnlyInvalidCardsGiveTheFailureCard) {
  // The card has bare line feeds and no VERSION line, yet the reader still has to yield a contact
  // from it; what makes it invalid is the phone "none", which has no digits.
  const char* invalid = "BEGIN:VCARD\nFN:Ivan\nN:Invalid;Ivan\nTEL;CELL:none\nEND:VCARD\n";
  const contacts_store::VCardRead read = contacts_store::readVCards(QByteArray(invalid));
  ChooseContactBloc bloc;
  bloc.add(ImportSelectedContactsEvent{read.contacts, EContactImportType::ePrivate});
  ASSERT_TRUE(waitFor([&] { return bloc.state().status == EImportContactStatus::eFailure; }));
  EXPECT_EQ(bloc.state().responseText, QStringLiteral("Could not import 1 contact(s) as mandatory fields were missing."));
  // The failure state carries the refused contact itself, so the card can name who was left out.
  ASSERT_EQ(bloc.state().contacts.size(), 1u);
  EXPECT_EQ(bloc.state().contacts[0].firstName, QStringLiteral("Ivan"));
}

TEST_F(ImportAndShareAnswers, SharingTwoPrivateContactsChangesTheirTypeAtTheServer) {
  Json store = contactStore();
  store["contacts"].push_back(storedContact("own-ann", "Ann", "Mine", "Private", "Local", "+15550201", "user-1"));
  store["contacts"].push_back(storedContact("own-bo", "Bo", "Mine", "Private", "Local", "+15550202", "user-1"));
  store["contacts"].push_back(storedContact("own-cy", "Cy", "Mine", "Private", "Local", "+15550203", "user-1"));
  // The server gets the store once the three contacts are in it; additions to the local Json after
  // this call would need another one.
  server->setContacts(store);
  std::vector<entities::Contact> mine;
  for (const Json& c : store["contacts"])
    if (c["createdByUserId"] == "user-1" && c["type"] == "Private") mine.push_back(entities::Contact::fromJson(c));
  // Exactly the three contacts added above pass the filter on owner and type, so the fixture's own
  // store holds no private contact of user-1 that could slip into the selection.
  ASSERT_EQ(mine.size(), 3u);

  ShareContactsBloc bloc(mine);
  bloc.add(share_contact::LoadContactsEvent{mine});
  // Bo is selected before Ann, the reverse of their order in the list, so the check on the sent
  // ids can tell the order of selection from the order of the list. Cy stays unselected as the
  // control.
  bloc.add(share_contact::SelectSingleContactEvent{mine, QStringLiteral("own-bo")});
  bloc.add(share_contact::SelectSingleContactEvent{mine, QStringLiteral("own-ann")});
  bloc.add(ShareContactsEvent{mine});
  // Waits for the loading state to end in either result. This relies on the share event having set
  // the loading state by the time add returns; on the state left by the selection the condition
  // would hold at once.
  ASSERT_TRUE(waitFor([&] { return !std::holds_alternative<ShareContactLoadingState>(bloc.state()); }));
  // The pointer leads into the holder's current state, so no further event may be added while it
  // is in use.
  const auto* success = std::get_if<ShareContactSuccessState>(&bloc.state());
  ASSERT_TRUE(success) << (std::holds_alternative<ShareContactErrorState>(bloc.state())
                               ? std::get<ShareContactErrorState>(bloc.state()).message.toStdString()
                               : "another state");
  EXPECT_EQ(success->message, QStringLiteral("Contacts shared successfully"));

  const Json sent = server->received("nonCrmUpdateContact")["input"];
  EXPECT_EQ(sent["allowPartialMatchContact"], true);
  ASSERT_EQ(sent["contacts"].size(), 2u);
  EXPECT_EQ(sent["contacts"][0]["id"], "own-bo") << "in the order of selection";
  EXPECT_EQ(sent["contacts"][1]["id"], "own-ann");
  // Read back through the service, because the success message alone would not prove that the
  // server changed the types.
  EXPECT_EQ(served(QStringLiteral("Ann"))->type, QStringLiteral("Shared"));
  EXPECT_EQ(served(QStringLiteral("Bo"))->type, QStringLiteral("Shared"));
  EXPECT_EQ(served(QStringLiteral("Cy"))->type, QStringLiteral("Private")) << "not selected, not changed";
}

TEST_F(ImportAndShareAnswers, ARefusedShareIsToldWithItsMessage) {
  std::vector<entities::Contact> foreign = {entities::Contact::fromJson(
      storedContact("own-pat", "Pat", "Private", "Private", "Local", "+15550103", "user-nocrm"))};
  ShareContactsBloc bloc(foreign);
  // Selects without a LoadContactsEvent first, unlike the test above: the list given to the
  // constructor and the event is enough for the selection.
  bloc.add(share_contact::SelectSingleContactEvent{foreign, QStringLiteral("own-pat")});
  bloc.add(ShareContactsEvent{foreign});
  // Waits for the error state itself, so a share that ended in success would show up as a timeout
  // here.
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<ShareContactErrorState>(bloc.state()); }));
  EXPECT_EQ(std::get<ShareContactErrorState>(bloc.state()).message, QStringLiteral("Contacts could not be shared."))
      << "another user's contact reported only under failedIds: the user is still told";
}

}  // namespace
}  // namespace contacts::testing
