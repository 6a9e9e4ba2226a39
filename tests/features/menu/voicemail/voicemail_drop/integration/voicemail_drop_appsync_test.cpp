// The voicemail drops against the GraphQL test server with its drop store: the
// service's inputs as the resolvers receive them, the records read back, and the holder
// over the real service for an agent in two teams and for an administrator.
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"
#include "services/voicemail_drop_service.h"

#include <QDateTime>
#include <cstdlib>

using namespace services::testing;
using namespace voicemail_drop;

namespace {

// Reparsing into the default nlohmann type, which keeps object keys sorted, makes comparisons
// ignore member order: {"a":1,"b":2} equals {"b":2,"a":1}. Array order still counts.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// A drop without a reference key becomes "?", so it shows up as a mismatch instead of silently
// shortening the list.
QStringList keys(const QList<VoicemailDrop>& list) {
  QStringList out;
  for (const VoicemailDrop& d : list) out << d.vdRefKey.value_or(QStringLiteral("?"));
  return out;
}

// Without teams this suits an administrator, whose team ids the holder gets from the server. An
// agent's ids come from this record.
auth::User userOf(const char* id, const char* role, std::initializer_list<const char*> teams = {}) {
  auth::User u;
  u.id = QString::fromLatin1(id);
  u.role = QString::fromLatin1(role);
  for (const char* t : teams) {
    auth::Team team;
    team.id = QString::fromLatin1(t);
    u.teams.push_back(team);
  }
  return u;
}

// One server is started for the whole suite with its drop store switched on. Tests therefore
// measure the number of calls against a count taken just before the step they check.
class DropAppSync : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() { server = new graphql::testing::AppSyncTestServer({QStringLiteral("--voicemail-drops")}); }
  static void TearDownTestSuite() {
    // The pointer is static and outlives the suite, so it is cleared once the server is gone.
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ServiceAppSync::SetUp();
    user = userOf("u-admin", "ADMIN");
    // The id is read from `user` at each call, so a test that replaces `user` changes the id the
    // service sends as well as the role the holder sees.
    service = std::make_shared<services::VoicemailDropService>([this] { return user.id; });
  }
  // The ports write to the fixture's lists and read `user` and `confirm` when called. The holder
  // is local to a test and is destroyed before the fixture that its ports refer to.
  std::unique_ptr<VoicemailDropBloc> makeBloc() {
    VoicemailDropPorts ports;
    ports.storedUser = [this] { return std::optional<auth::User>(user); };
    ports.toast = [this](const QString& t) { toasts << t; };
    ports.push = [this](const QString& r) { routes << r; return true; };
    ports.openDropSheet = [this](QObject*, const QString& id) { sheets << id; };
    ports.confirmDelete = [this](QString q) -> QCoro::Task<bool> {
      questions << q;
      co_return confirm;
    };
    ports.service = service;
    return std::make_unique<VoicemailDropBloc>(ports);
  }
  // Null while the holder is in another state. The pointer leads into the current state and must
  // be fetched anew after each event.
  static const VoicemailDropLoadedState* loaded(const VoicemailDropBloc& b) {
    return std::get_if<VoicemailDropLoadedState>(&b.state());
  }
  // A team change keeps the loaded state and merely sets `isLoadingShared`, so both conditions are
  // needed. If nothing is loading this is true at once, so it suits events that leave the settled
  // state within `add`.
  bool settled(VoicemailDropBloc& b) {
    return waitFor([&] { return loaded(b) && !loaded(b)->isLoadingShared; });
  }
  int callCount(const char* field) { return static_cast<int>(server->calls(field).size()); }

  auth::User user;
  std::shared_ptr<services::VoicemailDropService> service;
  QStringList toasts, routes, sheets, questions;
  bool confirm = true;
};

TEST_F(DropAppSync, AnAgentsLoadSendsTheOwnTeamsAndAnEmptyCampaignListAndListsEverythingTogether) {
  user = userOf("u-agent", "AGENT", {"team-sales", "team-support"});
  auto bloc = makeBloc();
  bloc->add(LoadVoicemailDropEvent{true});
  ASSERT_TRUE(settled(*bloc));
  // The whole input is compared, so a missing "campaignIdList" would fail here. For an agent it is
  // sent even though it is empty.
  EXPECT_EQ(plain(server->received("listUserVoiceMailDrop")["input"]),
            plain(Json{{"userId", "u-agent"}, {"teamIdList", {"team-sales", "team-support"}}, {"campaignIdList", Json::array()}}));
  EXPECT_TRUE(bloc->userIsAgent());
  // Two personal drops and three shared ones stand in one list. Although the load was asked for
  // with `true`, an agent gets no team menu and no separate shared list.
  EXPECT_EQ(keys(loaded(*bloc)->voicemailDrops),
            (QStringList{"vd-agent-tts", "vd-agent-mp3", "vd-sales-1", "vd-support-1", "vd-multi"}));
  EXPECT_TRUE(loaded(*bloc)->teamItems.isEmpty());
  EXPECT_TRUE(loaded(*bloc)->sharedVoicemailDrops.isEmpty());
  EXPECT_EQ(loaded(*bloc)->selectedTeam, std::nullopt);

  // A copy, so these checks do not depend on the state that the next load will replace.
  const QList<VoicemailDrop> drops = loaded(*bloc)->voicemailDrops;
  EXPECT_FALSE(drops[0].isShared()) << "an empty team list is personal";
  EXPECT_FALSE(drops[1].isShared()) << "a null team list is personal";
  EXPECT_TRUE(drops[4].isShared());
  // The fallback of -1 turns a missing length into a failed check instead of reading an empty
  // optional.
  EXPECT_DOUBLE_EQ(drops[1].length.value_or(-1), 12.0);
  EXPECT_EQ(drops[0].extension, (Extension{"tts", QStringLiteral("Hello, sorry I missed you")}));
  for (const VoicemailDrop& d : drops) EXPECT_EQ(d.storageUrl, std::nullopt) << "the list carries no audio address";

  // Replaced after the holder was built: the stored user is read again for each load.
  user = userOf("u-agent", "AGENT");
  bloc->add(LoadVoicemailDropEvent{false});
  // The former list of five is still there when the event is added. Waiting for exactly two, the
  // personal drops, cannot be satisfied by it.
  ASSERT_TRUE(waitFor([&] { return loaded(*bloc) && loaded(*bloc)->voicemailDrops.size() == 2; }));
  EXPECT_EQ(plain(server->received("listUserVoiceMailDrop")["input"]["teamIdList"]), plain(Json::array()))
      << "no teams: an empty list, still sent";
}

TEST_F(DropAppSync, AnAdministratorsTabAsksForAllTeamsWithoutCampaigns) {
  auto bloc = makeBloc();
  bloc->add(LoadVoicemailDropEvent{false});
  ASSERT_TRUE(settled(*bloc));
  // The user record names no teams, so these three ids come from the team query. Since the whole
  // input is compared, this also proves that "campaignIdList" is left out and not sent empty.
  EXPECT_EQ(plain(server->received("listUserVoiceMailDrop")["input"]),
            plain(Json{{"userId", "u-admin"}, {"teamIdList", {"team-sales", "team-support", "team-night"}}}));
  EXPECT_FALSE(bloc->userIsAgent());
  // The tab shows the administrator's two personal drops and the shared drops of all teams in one
  // list, with no team menu to choose from.
  EXPECT_EQ(keys(loaded(*bloc)->voicemailDrops),
            (QStringList{"vd-admin-wav", "vd-admin-null", "vd-sales-1", "vd-support-1", "vd-multi"}));
  EXPECT_EQ(loaded(*bloc)->voicemailDrops[1].fileName, QStringLiteral("Admin été \"quoted\""));
  EXPECT_EQ(loaded(*bloc)->voicemailDrops[1].extension, std::nullopt);
  EXPECT_TRUE(loaded(*bloc)->teamItems.isEmpty());
}

TEST_F(DropAppSync, TheSheetOfAnAdministratorPreselectsTheFirstTeamAndFetchesOnlyForAnotherOne) {
  auto bloc = makeBloc();
  // The screen may be null here because the port of this fixture ignores it and notes the call id
  // alone.
  bloc->add(ShowVoicemailDropBottomSheetEvent{nullptr, QStringLiteral("orvix-9")});
  EXPECT_EQ(sheets, QStringList{"orvix-9"});
  ASSERT_TRUE(settled(*bloc));
  // A copy is needed: its `teamItems` are still used below, after the state it came from has been
  // replaced.
  const VoicemailDropLoadedState first = *loaded(*bloc);
  EXPECT_EQ(first.teamItems, (QList<DropdownItemModel>{{"Sales", "team-sales"}, {"Support", "team-support"},
                                                       {"Night \"Owls\" <b>", "team-night"}}));
  EXPECT_EQ(first.selectedTeam, (DropdownItemModel{"Sales", "team-sales"}));
  // The sheet asks for the preselected team alone, unlike the tab, which asks for all three.
  EXPECT_EQ(plain(server->received("listUserVoiceMailDrop")["input"]),
            plain(Json{{"userId", "u-admin"}, {"teamIdList", {"team-sales"}}}));
  EXPECT_EQ(keys(first.voicemailDrops), (QStringList{"vd-admin-wav", "vd-admin-null"}));
  // "vd-multi" belongs to several teams, so it appears under Sales here and again under Support
  // below.
  EXPECT_EQ(keys(first.sharedVoicemailDrops), (QStringList{"vd-sales-1", "vd-multi"}));

  // The baseline for both changes: choosing the team already selected adds no call, choosing
  // another adds exactly one.
  const int before = callCount("listUserVoiceMailDrop");
  bloc->add(ChangedDropdownTeamEvent{first.teamItems[0]});
  ASSERT_TRUE(settled(*bloc));
  EXPECT_EQ(callCount("listUserVoiceMailDrop"), before) << "the same team fetches nothing";
  EXPECT_EQ(keys(loaded(*bloc)->sharedVoicemailDrops), (QStringList{"vd-sales-1", "vd-multi"}));

  bloc->add(ChangedDropdownTeamEvent{first.teamItems[1]});
  ASSERT_TRUE(loaded(*bloc));
  // Read straight after `add`, before any event is processed. The old team's drops must vanish
  // together with the start of the spinner, or they would stand under the new team's name.
  EXPECT_TRUE(loaded(*bloc)->isLoadingShared);
  EXPECT_TRUE(loaded(*bloc)->sharedVoicemailDrops.isEmpty());
  ASSERT_TRUE(settled(*bloc));
  EXPECT_EQ(callCount("listUserVoiceMailDrop"), before + 1);
  // `Json{"team-support"}` in braces is an array with one element, as the input requires, and not
  // a plain text.
  EXPECT_EQ(plain(server->received("listUserVoiceMailDrop")["input"]["teamIdList"]), plain(Json{"team-support"}));
  EXPECT_EQ(keys(loaded(*bloc)->sharedVoicemailDrops), (QStringList{"vd-support-1", "vd-multi"}));
  // The answer for Support is used for the shared list alone; the personal list stays as the first
  // load filled it.
  EXPECT_EQ(keys(loaded(*bloc)->voicemailDrops), (QStringList{"vd-admin-wav", "vd-admin-null"}))
      << "the team's personal drops are not used";
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(DropAppSync, AStaleLoadNeverMixesIntoTheNewerOne) {
  auto bloc = makeBloc();
  // The first request is answered late with the store's own list, the second at once with an empty
  // one. The two differ, so the list on show tells which answer won.
  server->setNextAnswers("listUserVoiceMailDrop",
                         Json::array({Json{{"delay", 800}}, Json{{"value", {{"totalCount", 0}, {"list", Json::array()}}}}}));
  // The service answers its requests in the order they reach it: the second load goes only
  // once the first has arrived, so the slow answer is the first load's (two connections
  // could otherwise deliver them the other way round).
  const int before = callCount("listUserVoiceMailDrop");
  bloc->add(LoadVoicemailDropEvent{false});
  QElapsedTimer arrived;
  arrived.start();
  // Runs the event loop until the server has counted the first request, for at most 5 seconds. The
  // check after it separates a request that never arrived from a wrong result.
  while (callCount("listUserVoiceMailDrop") == before && arrived.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(callCount("listUserVoiceMailDrop"), before + 1) << "the first load never reached the service";
  bloc->add(LoadVoicemailDropEvent{false});
  ASSERT_TRUE(settled(*bloc));
  EXPECT_TRUE(loaded(*bloc)->voicemailDrops.isEmpty());
  // Goes on for 1500 ms of real time, well past the delay of 800, so the late answer has had its
  // chance to overwrite the empty list before the last check.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(loaded(*bloc));
  EXPECT_TRUE(loaded(*bloc)->voicemailDrops.isEmpty()) << "the first, slower answer came later and was dropped";
}

TEST_F(DropAppSync, ListAnswersWithoutAListOrWithNullItems) {
  // A null "list" must read as no drops even though "totalCount" says 3: the count is not relied
  // on.
  server->setNext("listUserVoiceMailDrop", {{"value", {{"totalCount", 3}, {"list", nullptr}}}});
  EXPECT_TRUE(await(service->fetchVoicemailDropList(QStringList{})).isEmpty());
  // A real record from the store, so the null beside it is the one item that can be skipped: two
  // items in, one drop out.
  Json item = seed("query", "listUserVoiceMailDrop")["list"][0];
  server->setNext("listUserVoiceMailDrop", {{"value", {{"totalCount", 2}, {"list", Json::array({nullptr, item})}}}});
  EXPECT_EQ(await(service->fetchVoicemailDropList(QStringList{})).size(), 1);
  // An error has to reach the caller as a failure. An empty list would look like a user without
  // drops.
  server->setNext("listUserVoiceMailDrop", "error");
  EXPECT_FALSE(failureOf(service->fetchVoicemailDropList(QStringList{})).isEmpty());
}

TEST_F(DropAppSync, ViewingFetchesTheDropAloneAsksEachTeamNameInOrderThenOpensTheDetails) {
  auto bloc = makeBloc();
  bloc->add(ViewVoicemailDropDetailsEvent{QStringLiteral("vd-multi")});
  // Opening the page is the last step, after the drop and its team names are in, so one route is
  // enough to know that the rest can be checked.
  ASSERT_TRUE(waitFor([&] { return !routes.isEmpty(); }));
  EXPECT_EQ(routes, QStringList{"/voicemail/view-voicemail-drop"});
  EXPECT_EQ(plain(server->received("fetchVoiceMailDrop")["input"]), plain(Json{{"vdRefKey", "vd-multi"}}));
  ASSERT_TRUE(bloc->viewedVoicemailDrop());
  // The list leaves out the audio address, which is why viewing must fetch the drop on its own;
  // the preview then plays from that remote address.
  EXPECT_EQ(bloc->viewedVoicemailDrop()->storageUrl, QStringLiteral("https://media.example.test/drops/vd-multi.mp3"));
  EXPECT_EQ(bloc->previewPath(), QStringLiteral("https://media.example.test/drops/vd-multi.mp3"));
  EXPECT_TRUE(bloc->isRemotePreview());
  EXPECT_EQ(bloc->sharedTeamNames(), (QStringList{"Sales", "Support", "Night \"Owls\" <b>"}));
  // Other requests for teams may come before these, so the last three are taken. Their order must
  // follow the team ids of the drop, since the names are shown in that order.
  const Json asked = server->calls("team");
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(plain(Json::array({asked[asked.size() - 3]["id"], asked[asked.size() - 2]["id"], asked[asked.size() - 1]["id"]})),
            plain(Json{"team-sales", "team-support", "team-night"}));

  routes.clear();
  // This answer has neither a storage address nor team ids. The drop is still kept as the viewed
  // one, but no page opens.
  server->setNext("fetchVoiceMailDrop", {{"value", {{"vdRefKey", "vd-x"}, {"fileName", "No audio"}}}});
  bloc->add(ViewVoicemailDropDetailsEvent{QStringLiteral("vd-x")});
  ASSERT_TRUE(waitFor([&] { return bloc->viewedVoicemailDrop().has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(routes.isEmpty()) << "a drop without a storage URL opens nothing";
  // The three names of the drop viewed before must be gone and not shown for this one.
  EXPECT_TRUE(bloc->sharedTeamNames().isEmpty());
}

TEST_F(DropAppSync, DeleteAsksThenDeletesAndReloadsAndARefusalTells) {
  auto bloc = makeBloc();
  confirm = false;
  const int before = callCount("deleteVoicemailDrop");
  bloc->add(DeleteVoicemailDropEvent{QStringLiteral("Support closed"), QStringLiteral("vd-support-1")});
  // With `confirm` false the question is asked and answered without a request, so one pass of the
  // event loop is enough before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(questions, QStringList{"Are you sure you want to delete \"Support closed\" voicemail drop?"});
  EXPECT_EQ(callCount("deleteVoicemailDrop"), before) << "Cancel sends nothing";

  confirm = true;
  bloc->add(DeleteVoicemailDropEvent{QStringLiteral("Support closed"), QStringLiteral("vd-support-1")});
  // Settled again means that the delete and the reload after it are both done, so the new list can
  // be searched for the deleted key.
  ASSERT_TRUE(settled(*bloc));
  EXPECT_EQ(plain(server->received("deleteVoicemailDrop")["input"]), plain(Json{{"userId", "u-admin"}, {"vdRefKey", "vd-support-1"}}));
  EXPECT_FALSE(keys(loaded(*bloc)->voicemailDrops).contains(QStringLiteral("vd-support-1")));
  EXPECT_TRUE(toasts.isEmpty());

  // The holder is already settled at this point, so the wait is for a further list request. It
  // also shows that a refused delete reloads the list too.
  const int loads = callCount("listUserVoiceMailDrop");
  bloc->add(DeleteVoicemailDropEvent{QStringLiteral("Support closed"), QStringLiteral("vd-support-1")});
  ASSERT_TRUE(waitFor([&] { return callCount("listUserVoiceMailDrop") > loads; }));
  // The toast must be out by the time the reload reaches the server, so it does not depend on the
  // reload's answer.
  EXPECT_EQ(toasts, QStringList{"Something went wrong"}) << "a second delete finds nothing, and says so";
  EXPECT_FALSE(await(service->deleteVoicemailDrop(QStringLiteral("u-admin"), QStringLiteral("vd-none"))));
  // A delete counts as done by its "value" and not by "success" alone: true with a null value
  // reads as false.
  server->setNext("deleteVoicemailDrop", {{"value", {{"success", true}, {"value", nullptr}}}});
  EXPECT_FALSE(await(service->deleteVoicemailDrop(QStringLiteral("u-admin"), QStringLiteral("vd-sales-1"))));
}

TEST_F(DropAppSync, PlaySendsTheCallAndTheKeyAndAFailureTells) {
  auto bloc = makeBloc();
  VoicemailDrop d;
  d.vdRefKey = QStringLiteral("vd-sales-1");
  bloc->add(PlayVoicemailDropEvent{d, QStringLiteral("orvix-42")});
  // Waits until the server has recorded an input for this field, as a successful play leaves no
  // trace in the holder to wait for.
  ASSERT_TRUE(waitFor([&] { return server->received("playVoicemailDrop").is_object(); }));
  EXPECT_EQ(plain(server->received("playVoicemailDrop")["input"]), plain(Json{{"callId", "orvix-42"}, {"vdRefKey", "vd-sales-1"}}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(toasts.isEmpty());

  // A drop without a key and a null call id are both sent as empty texts, not left out. The
  // server's refusal then gives the usual toast.
  bloc->add(PlayVoicemailDropEvent{VoicemailDrop{}, QString()});
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(plain(server->received("playVoicemailDrop")["input"]), plain(Json{{"callId", ""}, {"vdRefKey", ""}}));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
}

TEST_F(DropAppSync, CreateRefusesARepeatedNameAndUpdateSendsOnlyWhatIsGiven) {
  const auto created = await(service->createVoicemailDrop(graphql::FileExtensionType::TTS, QStringLiteral("Fresh"),
                                                          std::nullopt, QStringLiteral("Say this")));
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->success);
  // No audio address was given, so the input has no member for it, just as "ttsContent" appears
  // here because a message was given.
  EXPECT_EQ(plain(server->received("createVoicemailDrop")["input"]),
            plain(Json{{"userId", "u-admin"}, {"fileName", "Fresh"}, {"fileType", "USER"}, {"extensionType", "TTS"},
                       {"ttsContent", "Say this"}}));
  // The kind and the content differ from the first drop, so the name alone causes the refusal. A
  // refusal is an ordinary answer with `success` false and its messages, not a thrown failure.
  const auto again = await(service->createVoicemailDrop(graphql::FileExtensionType::UPLOAD, QStringLiteral("Fresh"),
                                                        QStringLiteral("https://m/x.mp3")));
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->success);
  EXPECT_EQ(again->errorMessages, QStringList{"FileName already exists"});

  // The saved drop reads back as made now by the signed-in user (the seed's user record).
  const auto saved = await(service->fetchVoicemailDrop(*created->vdRefKey));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->fileName, QStringLiteral("Fresh"));
  EXPECT_EQ(saved->createdBy, QStringLiteral("firstName text lastName text"));
  ASSERT_TRUE(saved->createdOn);
  const QDateTime made = QDateTime::fromString(*saved->createdOn, Qt::ISODateWithMs);
  ASSERT_TRUE(made.isValid()) << saved->createdOn->toStdString();
  // Two minutes either way leave room for a slow run and for clocks that differ a little, yet
  // still rule out a fixed date from the seed data.
  EXPECT_LT(std::abs(made.secsTo(QDateTime::currentDateTimeUtc())), 120) << saved->createdOn->toStdString();

  const auto updated = await(service->updateVoicemailDrop(std::nullopt, *created->vdRefKey));
  ASSERT_TRUE(updated);
  EXPECT_TRUE(updated->success);
  const Json input = server->received("updateVoicemailDrop")["input"];
  EXPECT_FALSE(input.contains("newFileName")) << "no new name: no member at all";
  // The key, the user and the file type are sent with each update. With nothing else given, they
  // are the whole input.
  EXPECT_EQ(plain(input), plain(Json{{"vdRefKey", created->vdRefKey->toStdString()}, {"userId", "u-admin"}, {"fileType", "USER"}}));

  // The preview is made from the text alone; the answer is an optional address, empty when the
  // service names none.
  const std::optional<QString> url = await(service->synthesizeTTS(QStringLiteral("Hello")));
  EXPECT_EQ(plain(server->received("synthesize")["input"]), plain(Json{{"stringToSay", "Hello"}}));
  EXPECT_TRUE(url.has_value());
}

}  // namespace
