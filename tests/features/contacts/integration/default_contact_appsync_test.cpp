// The default contact of a number against the test server: the number's contacts, the
// choice with the fresh list marking it, the call record's mapping for a panel opened
// during a call, what the stored contacts take of the choice, and the refusals.
#include "contact_store_fixture.h"

#include "../../../app_storage/app_storage_fixture.h"
#include "../../../utils/qstring_printer.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "features/contacts/presentation/bloc/default_contact_bloc.h"
#include "services/contact_lookup_service.h"
#include "services/contact_model.h"
#include "loggers/my_log_printer.h"
#include "temp_home.h"

namespace contacts::testing {
namespace {

using Kind = DefaultContactState::Kind;

class DefaultContactAppSync : public ContactStoreAppSync {
 protected:
  void SetUp() override {
    ContactStoreAppSync::SetUp();
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage->createDatabases());
  }
  void TearDown() override {
    bloc.reset();
    storage.reset();
    ContactStoreAppSync::TearDown();
  }
  void make() {
    DefaultContactPorts ports;
    ports.repository = makeContactRepository(*storage);
    ports.updateCallOnScreen = [this](QString contactId) -> QCoro::Task<> {
      putOnCall << contactId;
      co_return;
    };
    bloc = std::make_unique<DefaultContactBloc>(std::move(ports));
    bloc->listen(bloc.get(), [this](const DefaultContactState& s) { kinds.push_back(s.kind); });
  }
  bool settledIn(Kind k) {
    return waitFor([&] { return bloc->state().is(k); });
  }
  static std::vector<std::pair<QString, bool>> marks(const DefaultContactState& s) {
    std::vector<std::pair<QString, bool>> out;
    for (const auto& c : s.contacts) out.emplace_back(c.id, c.defaultContact.value_or(false));
    return out;
  }

  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<DefaultContactBloc> bloc;
  std::vector<Kind> kinds;
  QStringList putOnCall;
};

TEST_F(DefaultContactAppSync, ChoosingFromAHistoryRowMarksTheContactAndTouchesNoCall) {
  // Both contacts of the number are in the local cache, with fields the choice must keep.
  entities::Contact grace = services::ContactModel::fromJson(
      storedContact("crm-grace", "Grace", "Hopper", "CRM", "Contact", "+15550177", "user-1"));
  grace.department = QStringLiteral("Navy");
  entities::Contact brew = services::ContactModel::fromJson(
      storedContact("crm-brew", "Grace", "Brewster", "CRM", "Lead", "+15550177", "user-admin"));
  brew.defaultContact = true;
  storage->saveContacts({storage::toRContact(grace), storage::toRContact(brew)});

  make();
  bloc->add(LoadContactsByPhoneNumber{QStringLiteral("+1 555-0177")});
  ASSERT_TRUE(settledIn(Kind::DefaultContactsLoaded));
  EXPECT_EQ(server->received("contactsByPhoneNumber")["phoneNumber"], "+15550177") << "cleaned for dialling";
  EXPECT_EQ(server->received("contactsByPhoneNumber")["first"], 10);
  EXPECT_EQ(marks(bloc->state()), (std::vector<std::pair<QString, bool>>{{"crm-grace", false}, {"crm-brew", false}}));

  kinds.clear();
  bloc->add(OnSelectDefaultContactEvent{QStringLiteral("crm-grace"), QStringLiteral("+1 555-0177"), std::nullopt});
  ASSERT_TRUE(settledIn(Kind::DefaultContactSuccess));
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::DefaultContactLoading, Kind::DefaultContactsLoaded, Kind::DefaultContactSuccess}));
  EXPECT_EQ(server->received("setDefaultContact")["input"], (Json{{"id", "crm-grace"}, {"phoneNumber", "+15550177"}}));
  EXPECT_TRUE(server->calls("saveContactMapping").empty()) << "no call record: no mapping";
  EXPECT_TRUE(putOnCall.isEmpty());

  // The back end shows the choice to later reads.
  const auto fresh = await(services::DefaultContactService().getContactsByPhoneNumber(QStringLiteral("+15550177"),
                                                                                        graphql::FetchPolicy::networkOnly));
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_TRUE(fresh[0].defaultContact.value_or(false));
  EXPECT_EQ(fresh[0].defaultSetByFullName, "Agent One");

  // The stored contacts take the new default and who set it, and nothing else changes.
  auto stored = [&](const char* id) {
    return storage->getContacts().where(object_db::Filter::equals(QStringLiteral("id"), QString::fromLatin1(id))).first().toContact();
  };
  const entities::Contact g = stored("crm-grace");
  EXPECT_EQ(g.defaultContact, true);
  EXPECT_EQ(g.defaultSetByFullName, "Agent One");
  EXPECT_EQ(g.department, "Navy");
  EXPECT_EQ(g.phones, grace.phones);
  EXPECT_EQ(stored("crm-brew").defaultContact, false);
  EXPECT_EQ(storage->getContacts().count(), 2) << "nothing added";
}

TEST_F(DefaultContactAppSync, ChoosingDuringACallMapsTheCallRecordAndUpdatesThatCall) {
  make();
  bloc->add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  ASSERT_TRUE(settledIn(Kind::DefaultContactsLoaded));
  kinds.clear();
  bloc->add(OnSelectDefaultContactEvent{QStringLiteral("crm-brew"), QStringLiteral("+15550177"), QStringLiteral("cdr-42")});
  ASSERT_TRUE(settledIn(Kind::DefaultContactSuccess));
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::DefaultContactLoading, Kind::DefaultContactsLoaded, Kind::DefaultContactLoading,
                                      Kind::DefaultContactSuccess}));
  EXPECT_EQ(server->received("saveContactMapping")["input"], (Json{{"callId", "cdr-42"}, {"contactId", "crm-brew"}}));
  EXPECT_EQ(putOnCall, QStringList{"crm-brew"});
  // The mapping shows in a later read of the call record.
  services::ContactLookupService lookups;
  EXPECT_EQ(await(lookups.queryContactIdWithCallId(QStringLiteral("cdr-42"))), QStringLiteral("crm-brew"));
}

TEST_F(DefaultContactAppSync, RefusalsAndFailuresEndOnTheirTexts) {
  make();
  // A contact the user may not see cannot become the default: the back end says no.
  signInAs(Who::noCrm);
  bloc->add(OnSelectDefaultContactEvent{QStringLiteral("crm-grace"), QStringLiteral("+15550177"), std::nullopt});
  ASSERT_TRUE(settledIn(Kind::DefaultContactError));
  EXPECT_EQ(bloc->state().message, "Failed to set default contact");

  // The number's contacts a user without CRM access gets: none of the CRM's.
  bloc->add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  ASSERT_TRUE(waitFor([&] { return bloc->state().is(Kind::DefaultContactsLoaded); }));
  EXPECT_TRUE(bloc->state().contacts.empty());

  // A failed lookup is an empty list ("No contacts found" on the panel).
  signInAs(Who::agent);
  server->setNext("contactsByPhoneNumber", "error");
  bloc->add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  ASSERT_TRUE(waitFor([&] { return bloc->state().is(Kind::DefaultContactsLoaded); }));
  EXPECT_TRUE(bloc->state().contacts.empty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error fetching contacts by phone number: ")));

  // The mapping refused: its text, and the call is left alone; the default stays set.
  server->setNext("saveContactMapping", {{"value", {{"success", false}}}});
  bloc->add(OnSelectDefaultContactEvent{QStringLiteral("crm-ada"), QStringLiteral("+15550101"), QStringLiteral("cdr-1")});
  ASSERT_TRUE(settledIn(Kind::DefaultContactError));
  EXPECT_EQ(bloc->state().message, "Failed to save contact mapping");
  EXPECT_TRUE(putOnCall.isEmpty());
  const auto fresh = await(services::DefaultContactService().getContactsByPhoneNumber(QStringLiteral("+15550101"),
                                                                                        graphql::FetchPolicy::networkOnly));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(fresh[0].defaultContact.value_or(false));
}

}  // namespace
}  // namespace contacts::testing
