// DeskPhoneBloc against the GraphQL test server (tests/peers/appsync/notes_recording.json
// for the categories, the connector by customer and the saves by call id's prefix;
// createDeskPhoneCall from the seed): the click-to-call with its lookup rule, the
// softphone user's and the bad number's refusals, the categories' entity, the drafts
// and Apply with its toasts. CallBloc's lookup and C2C contact id are scripted.
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"

#include "../../../services/support/service_fixture.h"
#include "loggers/log_output.h"

using namespace services::testing;

namespace deskphone {
namespace {

using categories::Category;

// One server process serves the whole suite, while each test makes its own bloc. Tests that check
// for calls therefore take a count first and compare against it, instead of expecting absolute
// numbers.
class DeskPhoneAppSync : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() {
    server = new graphql::testing::AppSyncTestServer(
        {QStringLiteral("--fixtures=" KQ_TEST_PEERS_DIR "/appsync/notes_recording.json")});
  }
  void SetUp() override {
    ServiceAppSync::SetUp();
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& l) { lines << l; });
  }
  // The order matters: the bloc is closed first, then the event loop runs for 200 ms so that
  // requests under way can finish, and only then is the bloc destroyed. The log sink and the base
  // fixture go last because late work may still use them. A predicate that is never true turns
  // waitFor into a plain delay.
  void TearDown() override {
    if (holder) holder->close();
    waitFor([] { return false; }, 200);
    holder.reset();
    sink.reset();
    ServiceAppSync::TearDown();
  }
  // The server picks its answers by the customer in the token. The cache is emptied because it may
  // still hold the previous customer's answers. Call this before make().
  void signInAs(const char* customer) {
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", customer}});
    client->cache().reset();
  }
  // The ports read the fixture's members when they are called, not when they are set up, so a test
  // can change a flag or the found contact later. Calling make() again replaces the bloc; loops
  // close the old one first.
  void make() {
    DeskPhoneBlocPorts p;
    p.isLoggedIn = [this] { return loggedIn; };
    p.isDeskPhoneC2CDefaultDevice = [this] { return deskPhone; };
    p.defaultOutboundCallerId = [] { return std::optional<QString>(QStringLiteral("+15550100")); };
    p.lookupContact = [this](QString number, bloc::ContactPhoneLookup o) -> QCoro::Task<std::optional<entities::Contact>> {
      // One entry per look-up, in the form number|external id|scope, for example
      // "5550101|crm-9|A". L stands for local contacts only, A for all.
      lookups << number + u'|' + o.externalContactId + u'|' + (o.localContactsOnly ? u'L' : u'A');
      co_return std::optional<entities::Contact>(found);  // a copy: g++ 12 moves a member named in co_return
    };
    p.setC2CContactId = [this](const QString& id) { c2cContactId = id; };
    p.resetC2CContactId = [this] {
      c2cContactId.reset();
      ++resets;
    };
    p.callInitial = [this] { ++callInitials; };
    // Not scripted like the look-up: it asks the real service, so the name comes from the test
    // server by customer. The service lives in the coroutine's frame and so outlasts the awaited
    // request.
    p.crmIntegrationName = []() -> QCoro::Task<std::optional<QString>> {
      services::CategoryService service;
      std::optional<QString> name = co_await service.getCrmIntegrationName();
      co_return name;
    };
    p.notes.crmContactsRestricted = [this] { return std::optional<bool>(restricted); };
    p.notes.track = [this](const QString& e) { tracked << e; };
    p.notes.showToast = [this](const QString& m) { toasts << m; };
    holder = std::make_unique<DeskPhoneBloc>(std::move(p));
  }
  // A click-to-call, waited for until its categories are loaded (or its refusal settled).
  void c2c(DeskPhoneC2CCallEvent e, bool expectLoaded = true) {
    holder->add(std::move(e));
    // A refused call never reaches the loaded state, so there is nothing to wait for but a fixed
    // 300 ms. The captured log is printed when the wait fails.
    if (expectLoaded)
      ASSERT_TRUE(waitFor([&] { return std::holds_alternative<CategoryLoadedState>(holder->state()); }))
          << lines.join(u'\n').toStdString();
    else
      waitFor([] { return false; }, 300);
  }
  size_t created() { return server->calls("createDeskPhoneCall").size(); }
  // The input of the latest call; check created() first, so that an earlier call is not mistaken
  // for it.
  Json createdInput() { return server->received("createDeskPhoneCall")["input"]; }
  bool logged(const QString& part) const {
    for (const QString& l : lines)
      if (l.contains(part)) return true;
    return false;
  }

  bool loggedIn = true;
  bool deskPhone = true;
  bool restricted = false;
  std::optional<entities::Contact> found;
  QStringList lookups;
  // Starts with a marker value so that three outcomes can be told apart: untouched ("kept"), set
  // to an empty id, and reset (no value).
  std::optional<QString> c2cContactId = QStringLiteral("kept");
  int resets = 0;
  int callInitials = 0;
  QStringList tracked;
  QStringList toasts;
  QStringList lines;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
  std::unique_ptr<DeskPhoneBloc> holder;
};

// The contact's id, name and CRM id are filled in on every link, so a test can show that they are
// not passed on unchecked. Only number, mode and deep link vary.
DeskPhoneC2CCallEvent link(std::optional<QString> number, std::optional<QString> mode,
                           std::optional<QString> deepLink = std::nullopt) {
  DeskPhoneC2CCallEvent e;
  e.number = std::move(number);
  e.extensionC2cMode = std::move(mode);
  e.contactId = QStringLiteral("link-contact");
  e.contactFullName = QStringLiteral("Link Name");
  e.crmContactId = QStringLiteral("crm-9");
  e.contactDeepLinkUrl = std::move(deepLink);
  return e;
}

entities::Contact contact(const char* id, const char* first, std::optional<const char*> last) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QString::fromLatin1(first);
  if (last) c.lastName = QString::fromLatin1(*last);
  return c;
}

// Two conditions lead to a look-up: the mode is exactly "C2C", case included, and the number has
// at least seven characters. So "555010" is not looked up and "5550101" is. Restricted CRM
// contacts narrow the search to local ones, seen as L instead of A. The call is created in every
// row, with or without a contact.
TEST_F(DeskPhoneAppSync, LookupRuleAndWhatTheCallIsCreatedWith) {
  struct Row {
    const char* name;
    std::optional<QString> number;
    std::optional<QString> mode;
    std::optional<entities::Contact> found;
    bool restricted;
    QString lookup;  // empty: none
    const char* contactId;
    const char* contactName;
    const char* logLine;
  };
  // The link's own id and name ("link-contact", "Link Name") are never sent: only a
  // contact the look-up confirms names the call.
  const std::vector<Row> rows = {
      {"six characters: no lookup", QStringLiteral("555010"), QStringLiteral("C2C"), contact("c-1", "Ada", "Lovelace"),
       false, {}, "", "", nullptr},
      {"seven characters, found", QStringLiteral("5550101"), QStringLiteral("C2C"), contact("c-1", "Ada", "Lovelace"),
       false, QStringLiteral("5550101|crm-9|A"), "c-1", "Ada Lovelace", "C2C mode contact lookup resolved to: (id: c-1)"},
      {"found without a last name", QStringLiteral("+15550101"), QStringLiteral("C2C"), contact("c-2", "Grace", std::nullopt),
       true, QStringLiteral("+15550101|crm-9|L"), "c-2", "Grace", nullptr},
      {"seven characters, none found", QStringLiteral("5550101"), QStringLiteral("C2C"), std::nullopt, false,
       QStringLiteral("5550101|crm-9|A"), "", "", "found no match or was blocked by CRM restrictions"},
      {"no mode", QStringLiteral("5550101"), std::nullopt, contact("c-1", "Ada", "Lovelace"), false, {}, "", "",
       "Skipping contact lookup for non-C2C mode: null"},
      {"another mode", QStringLiteral("5550101"), QStringLiteral("c2c"), contact("c-1", "Ada", "Lovelace"), false, {},
       "", "", "Skipping contact lookup for non-C2C mode: c2c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    signInAs("c1");
    lookups.clear();
    lines.clear();
    found = r.found;
    restricted = r.restricted;
    make();
    // The server's count runs on from row to row, so each row checks that exactly one call was
    // added.
    const size_t before = created();
    c2c(link(r.number, r.mode));
    // Comparing whole lists checks the number, the CRM id and the scope, and also that there was
    // no second look-up.
    EXPECT_EQ(lookups, r.lookup.isEmpty() ? QStringList{} : QStringList{r.lookup});
    ASSERT_EQ(created(), before + 1);
    const Json in = createdInput();
    EXPECT_EQ(in["contactId"], r.contactId);
    EXPECT_EQ(in["contactName"], r.contactName);
    EXPECT_EQ(in["fromNumber"], "+15550100");
    EXPECT_EQ(in["toNumber"], r.number->toStdString());
    // Without a confirmed contact the id is set to an empty string, not left at its old value, so
    // a previous call's contact does not stick to this one.
    EXPECT_EQ(c2cContactId, QString::fromLatin1(r.contactId));
    if (r.logLine) {
      EXPECT_TRUE(logged(QString::fromLatin1(r.logLine))) << lines.join(u'\n').toStdString();
    }
    // The log may carry the contact's id but neither the link's name nor the found contact's last
    // name.
    EXPECT_FALSE(logged(QStringLiteral("Link Name")) || logged(QStringLiteral("Lovelace"))) << lines.join(u'\n').toStdString();
    EXPECT_EQ(callInitials, 0);
    holder->close();
  }
}

// With the softphone as default device the event is ignored altogether: no call, no look-up, no
// reset. The marker "kept" shows that the contact id was not even written.
TEST_F(DeskPhoneAppSync, ASoftphoneUsersClickToCallIsLeftToTheCallScreens) {
  deskPhone = false;
  make();
  const size_t before = created();
  c2c(link(QStringLiteral("5550101"), QStringLiteral("C2C")), false);
  EXPECT_EQ(created(), before);
  EXPECT_EQ(callInitials, 0) << "the softphone call in progress keeps its screen";
  EXPECT_EQ(c2cContactId, QStringLiteral("kept"));
  EXPECT_TRUE(lookups.isEmpty());
}

TEST_F(DeskPhoneAppSync, SignedOutOrANumberThatIsNoDialStringResetsAndSendsNothing) {
  const struct {
    const char* name;
    bool loggedIn;
    std::optional<QString> number;
  } rows[] = {{"signed out", false, QStringLiteral("5550101")},
              {"letters", true, QStringLiteral("call-me-now")},
              {"no number", true, std::nullopt},
              {"a control character is dropped, letters remain", true, QStringLiteral("555\x01abc")}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    loggedIn = r.loggedIn;
    // The counters belong to the fixture, not to the bloc, so they are cleared for each row.
    callInitials = 0;
    resets = 0;
    make();
    const size_t before = created();
    c2c(link(r.number, QStringLiteral("C2C")), false);
    EXPECT_EQ(created(), before);
    // A refusal gives both signals once: the screens go back to their start and the click-to-call
    // contact id is cleared. Contrast the softphone case, which gives neither.
    EXPECT_EQ(callInitials, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(lookups.isEmpty());
    holder->close();
  }
}

TEST_F(DeskPhoneAppSync, ControlCharactersNeverReachTheBackEnd) {
  make();
  // The line break is taken out and the rest is kept, so "+1555\n0101" is sent as "+15550101".
  // found is empty in this test, so the link's name and id have no confirmed contact to replace
  // them, and both are sent as empty strings.
  DeskPhoneC2CCallEvent e = link(QStringLiteral("+1555\n0101"), QStringLiteral("C2C"));
  e.contactFullName = QStringLiteral("Robert\r\n'); DROP\t");
  e.contactId = QStringLiteral("id\x1b[31m");
  c2c(e);
  const Json in = createdInput();
  EXPECT_EQ(in["toNumber"], "+15550101");
  EXPECT_EQ(in["contactName"], "");
  EXPECT_EQ(in["contactId"], "");
}

TEST_F(DeskPhoneAppSync, NoCallIdResetsTheScreensAndStillLoadsTheCategories) {
  make();
  // Makes only the next createDeskPhoneCall fail; the request for the categories is answered as
  // usual.
  server->setNext("createDeskPhoneCall", "error");
  c2c(link(QStringLiteral("5550101"), QStringLiteral("C2C")));
  EXPECT_EQ(callInitials, 1);
  EXPECT_EQ(resets, 1);
  // The request was sent with an empty contact id, but the reset that follows the failure removes
  // the value altogether.
  EXPECT_FALSE(c2cContactId);
  EXPECT_EQ(holder->categories().size(), 3u);
  EXPECT_TRUE(logged(QStringLiteral("DeskPhoneBloc: DeskPhoneCallId : null")));
}

// A deep link with "/candidate/" in lower case gives CANDIDATE; "/Candidate/" or no link gives
// CONTACT. The entity is sent as a filter only for the Vincere customer. For c1 it is still worked
// out and kept, but the request's input is null.
TEST_F(DeskPhoneAppSync, TheDeepLinkDecidesTheEntityAndVincereNarrowsTheCategories) {
  const struct {
    const char* customer;
    std::optional<QString> deepLink;
    const char* entity;
    Json filter;
    size_t count;
  } rows[] = {
      {"vincere-co", QStringLiteral("https://crm.test/candidate/7"), "CANDIDATE", Json{{"entity", "CANDIDATE"}}, 3},
      {"vincere-co", QStringLiteral("https://crm.test/Candidate/7"), "CONTACT", Json{{"entity", "CONTACT"}}, 3},
      {"vincere-co", std::nullopt, "CONTACT", Json{{"entity", "CONTACT"}}, 3},
      {"c1", QStringLiteral("https://crm.test/candidate/7"), "CANDIDATE", nullptr, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.customer);
    signInAs(r.customer);
    make();
    // No mode is given, so no contact look-up takes part; only the deep link and the customer
    // decide the result.
    c2c(link(QStringLiteral("5550101"), std::nullopt, r.deepLink));
    EXPECT_EQ(holder->entityType(), QString::fromLatin1(r.entity));
    EXPECT_EQ(server->received("categories")["input"], r.filter);
    EXPECT_EQ(holder->categories().size(), r.count);
    ASSERT_TRUE(holder->chosenCategory());
    EXPECT_EQ(holder->chosenCategory()->name, QStringLiteral("Interview")) << "with an entity the first is chosen";
    holder->close();
  }
}

TEST_F(DeskPhoneAppSync, APanelsOwnFetchWithAGenericEntityGoesWithoutFilter) {
  signInAs("vincere-co");
  make();
  c2c(link(QStringLiteral("5550101"), std::nullopt));
  // The click-to-call before it left CONTACT as the entity. Without this reset the panel's fetch
  // would not start from a clean state.
  holder->add(ResetDeskphoneNote{});
  EXPECT_FALSE(holder->entityType());
  // The panel's fetch without an entity: nothing is preselected for Vincere.
  holder->add(DeskPhoneCategoryFetchEvent{std::nullopt, QStringLiteral("Vincere")});
  // Waits for the second request instead of the loaded state, because the first fetch has already
  // brought the bloc into that state and the wait could end too early. The pause after it leaves
  // time for the answer to be handled.
  ASSERT_TRUE(waitFor([&] { return server->calls("categories").size() >= 2; }));
  waitFor([] { return false; }, 200);
  EXPECT_EQ(server->received("categories")["input"], Json(nullptr));
  EXPECT_FALSE(holder->chosenCategory());
}

TEST_F(DeskPhoneAppSync, AnOvertakenFetchIsDropped) {
  make();
  // No event loop runs between this line and the next, so the answer cannot arrive before the
  // panel is opened. The 500 ms that follow give it ample time to arrive and be dropped.
  holder->add(DeskPhoneCategoryFetchEvent{QStringLiteral("CONTACT"), QStringLiteral("Salesforce")});
  holder->panelOpened();  // a newer panel opened before the answer came
  waitFor([] { return false; }, 500);
  EXPECT_TRUE(std::holds_alternative<CategoryInitial>(holder->state()));
  EXPECT_TRUE(holder->categories().empty());
}

TEST_F(DeskPhoneAppSync, DraftsAndApply) {
  make();
  c2c(link(QStringLiteral("5550101"), std::nullopt));
  // The external id "ext-2" is what the saved note has to carry later; the note itself knows its
  // category only by the name "Support".
  const Category support{QStringLiteral("Support"), QStringLiteral("ext-2"), std::nullopt};
  entities::Note note;
  note.sessionId = QStringLiteral("ok-call-1");
  note.notes = QStringLiteral("called back");
  note.callCategory = QStringLiteral("Support");
  note.subject = QStringLiteral("Call Note");
  note.interactionType = QStringLiteral("CallNotes");
  holder->add(CategorySelectedEvent{support, note});
  holder->add(OnNoteChangeEvent{QStringLiteral("called back"), note});
  holder->add(OnSaveDraftClickedEvent{note});
  // Checked without waiting: the bloc handles the draft event before add returns.
  EXPECT_TRUE(std::holds_alternative<NoteSavingDraftState>(holder->state()));
  EXPECT_EQ(holder->draftNote(), note);
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Save Notes Draft")});
  EXPECT_EQ(server->calls("createNote").size(), 0u) << "a draft stays on the device";

  // A draft without a session is never kept.
  entities::Note loose = note;
  // With an empty session the event changes nothing, and the earlier draft stays in place with its
  // own text.
  loose.sessionId.clear();
  loose.notes = QStringLiteral("other");
  holder->add(OnSaveDraftClickedEvent{loose});
  EXPECT_EQ(holder->draftNote(), note);

  // The draft's category chosen again when the list comes back; gone: the first.
  holder->add(DeskPhoneCategoryFetchEvent{QStringLiteral("CONTACT"), QStringLiteral("Salesforce")});
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<CategoryLoadedState>(holder->state()); }));
  // The first category would be "Interview"; the draft's own choice wins over it.
  EXPECT_EQ(holder->chosenCategory()->name, QStringLiteral("Support"));

  // Apply sends two requests, the note and then its category for the call, both under the session
  // id "ok-call-1".
  holder->add(OnApplyClickedEvent{note});
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<NoteSavedOrFailedState>(holder->state()); }));
  const auto& saved = std::get<NoteSavedOrFailedState>(holder->state());
  EXPECT_TRUE(saved.success);
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Your note was saved successfully.")});
  const Json sentNote = server->received("createNote")["input"];
  EXPECT_EQ(sentNote["sessionId"], "ok-call-1");
  EXPECT_EQ(sentNote["callCategoryExternalId"], "ext-2");
  EXPECT_EQ(server->received("createCallCategory")["input"]["call_id"], "ok-call-1");
  EXPECT_EQ(server->received("createCallCategory")["input"]["category_name"], "Support");
  EXPECT_TRUE(logged(QStringLiteral("DeskPhoneBloc: Notes: {message:")));
  // Reset: everything of that call but the categories.
  EXPECT_FALSE(holder->draftNote());
  EXPECT_FALSE(holder->noteText());
  EXPECT_FALSE(holder->entityType());
  // With the draft gone, the choice falls back to the first category of the list that was kept.
  EXPECT_EQ(holder->chosenCategory()->name, QStringLiteral("Interview"));
  EXPECT_EQ(holder->categories().size(), 3u);
}

// The prefix of the session or interaction id decides how the server answers. The note decides
// success: if it is refused or broken, only the "not saved" message appears. If the note is saved
// but its category (catfail-1) or the queue call's interaction (refused-q) fails, the result still
// counts as success, with a second toast.
TEST_F(DeskPhoneAppSync, ApplyOutcomesAndTheirToasts) {
  const QString saved = QStringLiteral("Your note was saved successfully.");
  const QString notSaved = QStringLiteral("Sorry, this note can not be saved.");
  const QString wrong = QStringLiteral("Something went wrong");
  const struct {
    const char* session;
    bool queue;
    const char* interaction;
    bool success;
    QStringList toasts;
  } rows[] = {
      {"ok-1", false, "", true, {saved}},
      {"catfail-1", false, "", true, {saved, wrong}},
      {"ok-2", true, "refused-q", true, {saved, wrong}},
      {"ok-3", true, "q-1", true, {saved}},
      {"refused-1", false, "", false, {notSaved}},
      {"broken-1", false, "", false, {notSaved}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.session);
    toasts.clear();
    make();
    // Has to come before the apply, which reads the queue flag and the interaction id and then
    // clears them.
    holder->checkIfCurrentCallIsQueueCall(r.queue, QString::fromLatin1(r.interaction));
    entities::Note note;
    note.sessionId = QString::fromLatin1(r.session);
    note.notes = QStringLiteral("text");
    holder->add(OnApplyClickedEvent{note});
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<NoteSavedOrFailedState>(holder->state()); }));
    EXPECT_EQ(std::get<NoteSavedOrFailedState>(holder->state()).success, r.success);
    EXPECT_EQ(toasts, r.toasts);
    EXPECT_FALSE(holder->isQueueCall()) << "the reset follows every apply";
    holder->close();
  }
}

// The same customer gives both answers: vincere-co counts as Vincere, but no longer once CRM
// contacts are restricted. A customer with another connector, or broken-co, gives false, and the
// categories are loaded in every row.
TEST_F(DeskPhoneAppSync, VincereIsDecidedByNameUnlessCrmContactsAreRestricted) {
  const struct {
    const char* customer;
    bool restricted;
    bool vincere;
  } rows[] = {{"vincere-co", false, true}, {"vincere-co", true, false}, {"c1", false, false}, {"broken-co", false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.customer);
    signInAs(r.customer);
    // The port returns this member's current value, so it has to be set before the click-to-call
    // asks for it.
    restricted = r.restricted;
    make();
    c2c(link(QStringLiteral("5550101"), std::nullopt));
    EXPECT_EQ(holder->isVincereIntegration(), r.vincere);
    holder->close();
  }
}

}  // namespace
}  // namespace deskphone
