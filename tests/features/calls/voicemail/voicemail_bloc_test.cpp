// The voicemail inbox's rules over a scripted repository on the virtual clock: first
// page and paging by cursor, database changes, read, delete, pushes, links, downloads.

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "core/time/virtual_clock.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "loggers/log_output.h"
#include "managers/subscription/subscription_manager.h"
#include "services/downloads/file_download.h"
#include "temp_home.h"
#include "voicemail_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace voicemail;
using namespace std::chrono_literals;
using core::time::Millis;

namespace {

// Drives a VoicemailBloc without a view: a test adds events, moves the virtual clock and reads the
// state and the calls the repository noted. Handlers run up to their first wait inside add(), so
// some checks follow an event directly, before any settle(). SetUp listens to the application
// holder's stream and keeps the counts, modals and dismissals the inbox sends there. ports() gives
// the usual answers, and a test that needs others changes them before passing them to make(),
// which builds the inbox and lets its first database delivery run. The last test checks the file
// names of downloads as a table.
entities::Voicemail vm(const QString& id, bool read = false) {
  entities::Voicemail v;
  v.id = id;
  v.userId = QStringLiteral("u1");
  v.customerId = QStringLiteral("c1");
  v.isRead = read;
  v.duration = 5;
  return v;
}

// Keeps the order of the list, so comparing the result checks the order as well as the content.
QStringList ids(const VoicemailList& list) {
  QStringList out;
  for (const auto& v : list) out << v.id;
  return out;
}

class VoicemailBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // as() gives null for an event of another type, so each event ends up in at most the list that
    // fits it and the rest are passed over.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* c = e.as<bloc::AppEventVoicemailUnreadCount>()) posted.push_back(c->count);
      if (auto* m = e.as<bloc::AppShowModalEvent>()) modals.push_back(m->modal);
      if (e.as<bloc::AppDismissModalEvent>()) ++dismissals;
    });
  }
  void TearDown() override { inbox.reset(); }

  VoicemailBlocPorts ports() {
    VoicemailBlocPorts p;
    p.context.appBloc = [this] { return app.get(); };
    // Reads the member at each call, so a test can change it after make(). The same goes for
    // serverUnread and linkError below.
    p.context.mounted = [this] { return shown; };
    p.unreadCount = [this]() -> QCoro::Task<int> { co_return serverUnread; };
    p.generateLink = [this](QString storageId) -> QCoro::Task<QString> {
      if (linkError) throw std::runtime_error("link refused");
      co_return QStringLiteral("https://media.test/") + storageId;
    };
    p.pushes = &pushes;
    return p;
  }
  // The use cases take the repository that repo holds at this moment, so a test that puts in
  // another one has to call make() again. The listener is added after construction and therefore
  // records changes, not the initial state.
  void make(VoicemailBlocPorts p) {
    inbox = std::make_unique<VoicemailBloc>(std::move(p), VoicemailDeleteUseCase(repo), VoicemailGetUseCase(repo),
                                            VoicemailMarkReadUseCase(repo), VoicemailSyncUseCase(repo));
    inbox->listen(inbox.get(), [this](const VoicemailState& s) { states.push_back(s); });
    settle();
  }
  void make() { make(ports()); }
  // Runs queued events without moving the clock; a test that waits for a delay has to call
  // clock.advance() itself and settle afterwards.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  const VoicemailState& state() const { return inbox->state(); }

  kqtest::TempHome home;  // the application holder writes its log under the home folder
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  managers::SubscriptionManager pushes{managers::SubscriptionManager::Ports{}};
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<VoicemailBloc> inbox;
  std::vector<VoicemailState> states;
  std::vector<int> posted;
  std::vector<core::navigation::ViewRef> modals;
  int dismissals = 0;
  int serverUnread = 0;
  bool shown = true;
  bool linkError = false;
};

TEST_F(VoicemailBlocTest, FirstPageShowsTheStoredListThenThePage) {
  struct Case {
    const char* name;
    VoicemailList stored;
    ScriptedRepository::Page page;
    std::optional<int> limit;
    VoicemailStatus whileWaiting;
    VoicemailStatus after;
    QStringList list;
    std::optional<QString> error;
  };
  // The fields are the delay, the error, the voicemails, the next cursor and whether a further
  // page exists.
  ScriptedRepository::Page failing{100ms, QStringLiteral("network down"), {}, {}, false};
  ScriptedRepository::Page empty{100ms, {}, {}, {}, false};
  ScriptedRepository::Page full{100ms, {}, {vm("n1"), vm("n2")}, QStringLiteral("n2"), true};
  const Case cases[] = {
      {"empty database, failure", {}, failing, std::nullopt, VoicemailStatus::loading, VoicemailStatus::error, {},
       QStringLiteral("network down")},
      {"empty database, empty page", {}, empty, 20, VoicemailStatus::loading, VoicemailStatus::loaded, {}, std::nullopt},
      {"stored voicemail shown at once", {vm("old", true)}, full, 10, VoicemailStatus::loaded, VoicemailStatus::loaded,
       {"old", "n1", "n2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with its own repository and inbox, so neither stored voicemails nor noted
    // calls carry over.
    repo = std::make_shared<ScriptedRepository>();
    repo->stored = c.stored;
    repo->pages = {c.page};
    states.clear();
    make();
    ASSERT_EQ(state().status, VoicemailStatus::initial) << "nothing is fetched before the first sync";
    inbox->add(SyncVoicemails{c.limit});
    // Read before the clock moves, so this is the state the stored list alone gives: loading when
    // it is empty, loaded when it holds something.
    EXPECT_EQ(state().status, c.whileWaiting);
    EXPECT_EQ(ids(state().voicemails), ids(c.stored));
    clock.advance(100ms);
    settle();
    EXPECT_EQ(state().status, c.after);
    EXPECT_EQ(ids(state().voicemails), c.list);
    EXPECT_EQ(state().errorMessage, c.error);
    ASSERT_EQ(repo->syncCalls.size(), 1u);
    EXPECT_EQ(repo->syncCalls[0].first, std::nullopt) << "the first page has no cursor";
    // A request without a limit asks for 50; the limits of 20 and 10 go through unchanged.
    EXPECT_EQ(repo->syncCalls[0].second, c.limit.value_or(50));
  }
  // These look at the last case, the full page. Its unread count is 2 because "old" was stored as
  // read and n1 and n2 are new.
  EXPECT_TRUE(state().hasNextPage);
  EXPECT_EQ(state().nextCursor, "n2");
  EXPECT_EQ(state().unreadCount, 2);
}

TEST_F(VoicemailBlocTest, FurtherPagesFollowTheCursorOneAtATime) {
  repo->pages = {{0ms, {}, {vm("a"), vm("b")}, QStringLiteral("b"), true}};
  make();
  inbox->add(SyncVoicemails{2});
  settle();
  ASSERT_EQ(state().nextCursor, "b");

  // A second request while the first is under way is dropped.
  repo->pages = {{200ms, {}, {vm("c"), vm("d")}, QStringLiteral("d"), true}};
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, true});
  EXPECT_TRUE(state().isLoadingMore);
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, true});
  clock.advance(200ms);
  settle();
  // One request for the first page and one for the further page; the second LoadMoreVoicemails
  // left no trace.
  ASSERT_EQ(repo->syncCalls.size(), 2u);
  EXPECT_EQ(repo->syncCalls[1], (std::pair<std::optional<QString>, int>{QStringLiteral("b"), 20}));
  EXPECT_FALSE(state().isLoadingMore);
  EXPECT_EQ(ids(state().voicemails), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(state().nextCursor, "d");
  EXPECT_TRUE(state().shouldResetScroll);
  inbox->add(ClearScrollResetFlag{});
  EXPECT_FALSE(state().shouldResetScroll);

  // An explicit cursor wins over the state's.
  repo->pages = {{0ms, {}, {}, QStringLiteral("x"), true}};
  inbox->add(LoadMoreVoicemails{QStringLiteral("given"), 20, true});
  settle();
  EXPECT_EQ(repo->syncCalls.back().first, "given");
  EXPECT_FALSE(state().shouldResetScroll) << "an empty page does not nudge the list";

  // A failed page keeps the list, the status and the cursor.
  repo->pages = {{0ms, QStringLiteral("timeout"), {}, {}, false}};
  // A copy, since state() returns a reference that would follow the failure and make the
  // comparisons below meaningless.
  const auto before = state();
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, false});
  settle();
  EXPECT_EQ(state().errorMessage, "timeout");
  EXPECT_FALSE(state().isLoadingMore);
  EXPECT_EQ(state().status, before.status);
  EXPECT_EQ(state().nextCursor, before.nextCursor);
  EXPECT_TRUE(state().hasNextPage);

  // The page that starts where the list starts is a repeat: paging stops, the cursor stays.
  repo->pages = {{0ms, {}, {vm("a"), vm("e")}, QStringLiteral("e"), true}};
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, true});
  settle();
  EXPECT_FALSE(state().hasNextPage);
  EXPECT_EQ(state().nextCursor, before.nextCursor);
  EXPECT_TRUE(ids(state().voicemails).contains("e")) << "the repeated page is still stored";
  // Counted after the repeated page, so that the next request can be seen to go nowhere.
  const size_t calls = repo->syncCalls.size();
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, true});
  settle();
  EXPECT_EQ(repo->syncCalls.size(), calls) << "no paging once it was switched off";

  // The next first page switches it on again.
  repo->pages = {{0ms, {}, {vm("f")}, QStringLiteral("f"), true}};
  inbox->add(SyncVoicemails{});
  settle();
  EXPECT_TRUE(state().hasNextPage);
}

TEST_F(VoicemailBlocTest, DatabaseChangesReplaceTheListOnlyAfterAFirstPageButAlwaysPostTheCount) {
  repo->stored = {vm("a"), vm("b", true)};
  make();
  // The watch's first delivery: the list stays untouched before any sync, the count goes out.
  EXPECT_EQ(state().status, VoicemailStatus::initial);
  EXPECT_TRUE(state().voicemails.empty());
  // One and not two, because b is stored as read.
  EXPECT_EQ(posted, std::vector<int>{1});

  // With the store emptied the sync goes to loading and stays there for the 300 ms of its page. A
  // voicemail left in it would have made the list loaded at once.
  repo->stored.clear();
  repo->pages = {{300ms, {}, {vm("p")}, {}, false}};
  inbox->add(SyncVoicemails{});
  ASSERT_EQ(state().status, VoicemailStatus::loading);
  repo->stored = {vm("x"), vm("y")};
  repo->notifyLater();
  settle();
  EXPECT_TRUE(state().voicemails.empty()) << "a change while loading leaves the list alone";
  // The count comes from the changed store, where x and y are both unread, even though the list
  // does not show them yet.
  EXPECT_EQ(posted.back(), 2);
  clock.advance(300ms);
  settle();
  ASSERT_EQ(state().status, VoicemailStatus::loaded);

  // The mounted port now answers false. The list still follows the database; just the posting of
  // the count stops.
  shown = false;
  const size_t before = posted.size();
  repo->stored = {vm("z")};
  repo->notifyLater();
  settle();
  EXPECT_EQ(ids(state().voicemails), QStringList{"z"});
  EXPECT_EQ(posted.size(), before) << "a view no longer shown gets no count";
}

TEST_F(VoicemailBlocTest, MarkingReadAsksTheServerEveryTimeAndPostsItsCount) {
  repo->stored = {vm("a")};
  make();
  // Seven cannot come from the store, which holds one voicemail, so each 7 among the posted counts
  // is the server's answer.
  serverUnread = 7;
  posted.clear();
  inbox->add(OnMarkVoicemailAsReadEvent{QStringLiteral("a")});
  inbox->add(OnMarkVoicemailAsReadEvent{QStringLiteral("a")});
  settle();
  EXPECT_EQ(repo->readCalls, (QStringList{"a", "a"}));
  // Counts the sevens rather than comparing the whole list, since counts taken from the database
  // may be posted in between.
  EXPECT_EQ(std::count(posted.begin(), posted.end(), 7), 2);

  repo->readError = QStringLiteral("Voicemail not found in local storage");
  posted.clear();
  const auto before = state();
  inbox->add(OnMarkVoicemailAsReadEvent{QStringLiteral("gone")});
  settle();
  EXPECT_EQ(state().errorMessage, "Voicemail not found in local storage");
  EXPECT_EQ(state().status, before.status);
  // The server is asked for its count after a successful marking; a failed one leaves just the
  // error message and keeps the status.
  EXPECT_TRUE(std::find(posted.begin(), posted.end(), 7) == posted.end()) << "no server count after a failure";
}

TEST_F(VoicemailBlocTest, DeleteIsOptimisticAndAFailureBringsTheVoicemailBack) {
  // a and b are unread and c is read, so the count starts at 2 and deleting a must bring it to 1.
  repo->pages = {{0ms, {}, {vm("a"), vm("b"), vm("c", true)}, QStringLiteral("c"), true}};
  make();
  inbox->add(SyncVoicemails{3});
  settle();
  serverUnread = 1;
  posted.clear();

  repo->deleteDelay = 100ms;
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("a")});
  // Nothing has settled and the clock has not moved, so the list, the mark, the count and the post
  // all come from the handler before it waits for the repository.
  EXPECT_EQ(ids(state().voicemails), (QStringList{"b", "c"})) << "gone before the server answers";
  EXPECT_EQ(state().deletingVoicemailIds, std::set<QString>{"a"});
  EXPECT_EQ(state().unreadCount, 1);
  EXPECT_EQ(posted, std::vector<int>{1});
  clock.advance(100ms);
  settle();
  EXPECT_TRUE(state().deletingVoicemailIds.empty());
  EXPECT_EQ(ids(repo->stored), (QStringList{"b", "c"}));
  EXPECT_EQ(state().status, VoicemailStatus::loaded);

  // Refused: back from the database, error, and the page after the cursor 500 ms later.
  repo->deleteError = QStringLiteral("Failed to delete voicemail");
  repo->pages = {{0ms, {}, {vm("d")}, QStringLiteral("d"), false}};
  const size_t calls = repo->syncCalls.size();
  std::vector<std::string> lines;
  // Catches the log lines until the end of the test, so that the refused deletion can be seen to
  // be logged with its message.
  loggers::ScopedConsoleSink sink([&](const QString& l) { lines.push_back(l.toStdString()); });
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("b")});
  clock.advance(100ms);
  settle();
  EXPECT_EQ(state().status, VoicemailStatus::error);
  EXPECT_EQ(state().errorMessage, "Failed to delete voicemail");
  EXPECT_EQ(ids(state().voicemails), (QStringList{"b", "c"}));
  EXPECT_TRUE(state().deletingVoicemailIds.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error deleting voicemail: Failed to delete voicemail"), lines.end());
  // Split into 499 ms and 1 ms to pin the delay from both sides: nothing is asked a millisecond
  // early, and the request is there at 500.
  clock.advance(499ms);
  settle();
  EXPECT_EQ(repo->syncCalls.size(), calls) << "not before 500 ms";
  clock.advance(1ms);
  settle();
  ASSERT_EQ(repo->syncCalls.size(), calls + 1);
  // The reload goes on from c, the cursor of the first page, which the refused deletion left in
  // place.
  EXPECT_EQ(repo->syncCalls.back(), (std::pair<std::optional<QString>, int>{QStringLiteral("c"), 20}));
}

TEST_F(VoicemailBlocTest, OverlappingDeletesKeepEachOthersMark) {
  repo->pages = {{0ms, {}, {vm("a"), vm("b"), vm("c")}, {}, false}};
  // The server's count answers slowly, so a second deletion starts while the first
  // one waits for it.
  auto p = ports();
  p.unreadCount = []() -> QCoro::Task<int> {
    co_await core::time::sleep(30ms);
    co_return 0;
  };
  make(std::move(p));
  inbox->add(SyncVoicemails{});
  settle();
  repo->deleteDelay = 100ms;
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("a")});
  // At 110 ms the second deletion starts, so b is deleted at 210 ms and its count is due at 240
  // ms.
  clock.advance(110ms);  // a: deleted at 100 ms, its count due at 130 ms
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("b")});
  EXPECT_EQ(state().deletingVoicemailIds, (std::set<QString>{"a", "b"}));
  // Reaches 130 ms, when the first deletion ends. It may take just its own id out of the set;
  // clearing the whole set would lose b's mark while b is still being deleted.
  clock.advance(20ms);
  settle();
  EXPECT_EQ(state().deletingVoicemailIds, std::set<QString>{"b"}) << "b is still being deleted";
  // Goes to 330 ms, well past the 240 ms at which the second deletion ends.
  clock.advance(200ms);
  settle();
  EXPECT_TRUE(state().deletingVoicemailIds.empty());
  EXPECT_EQ(ids(state().voicemails), QStringList{"c"});
}

TEST_F(VoicemailBlocTest, APushedVoicemailSyncsTheNewestFiftyUntilClosed) {
  make();
  // No sync was asked for before, so a push by itself is enough to fetch, without a cursor and
  // with a limit of 50.
  Q_EMIT pushes.voicemailStream(graphql::VoicemailSubscription{});
  settle();
  ASSERT_EQ(repo->syncCalls.size(), 1u);
  EXPECT_EQ(repo->syncCalls[0], (std::pair<std::optional<QString>, int>{std::nullopt, 50}));
  // After closing, neither a push nor a database change may reach the inbox: the number of
  // requests stays at 1 and "late" does not appear.
  inbox->close();
  Q_EMIT pushes.voicemailStream(graphql::VoicemailSubscription{});
  repo->stored = {vm("late")};
  repo->notifyLater();
  settle();
  EXPECT_EQ(repo->syncCalls.size(), 1u);
  EXPECT_TRUE(state().voicemails.empty());
}

TEST_F(VoicemailBlocTest, LinksAreKeptPerStorageIdAndAFailureStoresNone) {
  make();
  inbox->add(OnGenerateVoicemailLink{QStringLiteral("s1")});
  settle();
  EXPECT_EQ(state().voicemailLinkStatus, VoicemailLinkStatus::success);
  EXPECT_EQ(state().voicemailLinks, (std::map<QString, QString>{{"s1", "https://media.test/s1"}}));
  linkError = true;
  inbox->add(OnGenerateVoicemailLink{QStringLiteral("s2")});
  settle();
  EXPECT_EQ(state().voicemailLinkStatus, VoicemailLinkStatus::error);
  EXPECT_EQ(state().errorMessage, "link refused");
  // The link of s1 is still there and s2 has no entry, so a failure neither drops earlier links
  // nor leaves an empty one behind.
  EXPECT_EQ(state().voicemailLinks.size(), 1u);
}

TEST_F(VoicemailBlocTest, DownloadsLandInTheDownloadsFolderAndAskForTheDialog) {
  QTemporaryDir downloads;
  QStringList opened;
  int status = 200;
  auto p = ports();
  std::vector<std::pair<QUrl, QString>> fetched;
  // Notes the name the inbox chose, then fails or writes a file according to status, which is read
  // at each call. The content holds the path of the address, so the test can tell which one was
  // fetched.
  p.download = [&](QUrl url, QString folder, QString name) -> QCoro::Task<QString> {
    fetched.emplace_back(url, name);
    if (status != 200) throw downloads::DownloadFailed("Failed to download file", status);
    const QString path = QDir(folder).filePath(name);
    // Closed when the coroutine's locals are destroyed, which is before the waiting inbox goes on,
    // so the content is complete by the time the download counts as finished.
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("RIFF" + url.path().toUtf8());
    co_return path;
  };
  p.downloadsFolder = [&]() -> std::optional<QString> { return downloads.path(); };
  p.openFolder = [&](QString folder) { opened << folder; };
  DownloadCompleteActions actions;
  // Keeps the dialog's actions, so the test can call showFile() without building a dialog. The
  // factory returned is empty but not null.
  p.downloadCompleteDialog = [&](DownloadCompleteActions a) {
    actions = a;
    return std::make_shared<const core::navigation::ViewFactory>();
  };
  make(std::move(p));
  std::vector<DownloadStatus> seen;
  // Completed and error fall back to initial at once, so they can be seen in the recorded sequence
  // but not in the final state.
  inbox->listen(inbox.get(), [&](const VoicemailState& s) { seen.push_back(s.downloadStatus); });

  // The microseconds are cut to milliseconds for the file name: 1714000000123000 becomes the
  // 1714000000123 in front of the extension. The query of the address does not get into the name.
  clock.setNowMicros(1'714'000'000'123'000LL);
  inbox->add(OnDownloadVoicemailRequestedEvent{QStringLiteral("https://media.test/rec/greeting.v2.wav?sig=1")});
  settle();
  EXPECT_EQ(seen, (std::vector<DownloadStatus>{DownloadStatus::downloading, DownloadStatus::completed, DownloadStatus::initial}));
  const QString file = downloads.filePath(QStringLiteral("greeting.v2_1714000000123.wav"));
  EXPECT_EQ(state().lastDownloadedFilePath, QDir::toNativeSeparators(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "RIFF/rec/greeting.v2.wav");
  ASSERT_EQ(modals.size(), 1u);
  // Has two effects: it opens the folder and sends one dismissal for the dialog.
  actions.showFile();
  EXPECT_EQ(opened, QStringList{downloads.path()}) << "the folder, not the file";
  EXPECT_EQ(dismissals, 1);

  seen.clear();
  // The download port holds a reference to this, so the next request fails with the same inbox
  // still in use.
  status = 404;
  inbox->add(OnDownloadVoicemailRequestedEvent{QStringLiteral("https://media.test/rec/other.wav")});
  settle();
  EXPECT_EQ(seen, (std::vector<DownloadStatus>{DownloadStatus::downloading, DownloadStatus::error, DownloadStatus::initial}));
  EXPECT_EQ(state().errorMessage, "Failed to download file");
  EXPECT_EQ(modals.size(), 1u) << "no dialog after a failure";
}

TEST(VoicemailDownloadName, StaysAPlainNameInTheFolder) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The stamp goes before the last extension, so archive.tar.gz becomes archive.tar_42.gz. Encoded
  // slashes are decoded first and just the part after the last one is kept. Backslashes and line
  // breaks turn into underscores, and leading dots are dropped, so ".wav" becomes the name "wav"
  // with no extension. An address without a name gives "voicemail".
  const Case cases[] = {
      {"https://m.test/a/b/message.wav", "message_42.wav"},
      {"https://m.test/a/b/message", "message_42"},
      {"https://m.test/a/b/archive.tar.gz", "archive.tar_42.gz"},
      {"https://m.test/a/..%2F..%2Fevil.sh", "evil_42.sh"},
      {"https://m.test/a/..%5C..%5Cevil.wav", "_.._evil_42.wav"},
      {"https://m.test/a/.wav", "wav_42"},
      {"https://m.test/", "voicemail_42"},
      {"https://m.test/a/line%0Abreak.wav", "line_break_42.wav"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(downloadFileName(QUrl(QString::fromLatin1(c.url)), 42), QString::fromLatin1(c.name)) << c.url;
}

}  // namespace
