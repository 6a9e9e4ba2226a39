// The voicemail inbox end to end on its real layers: the GraphQL test server answering
// from the local stack's demo data, the voicemail and sync-status databases on the
// object store in a temporary home, and the recordings served over plain HTTP.

#include "../../../../services/support/service_fixture.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "child_process.h"
#include "features/calls/voicemail/data/data_sources/voicemail_local_data_source.h"
#include "features/calls/voicemail/data/data_sources/voicemail_remote_data_source.h"
#include "features/calls/voicemail/data/repositories/voicemail_repository_impl.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/secure_storage/key_store.h"
#include "services/voicemail_service.h"
#include "temp_home.h"
#include "test_ca.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace services::testing;
using namespace voicemail;

namespace {

// Port 0 makes the system choose an unused port. The probe closes on return, which frees the port
// for the media server to bind.
int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The local stack's seed, written by its own script into a folder of the test, and
// the recordings folder it writes beside it served over https by the stack's own
// media server, with a certificate of a test CA the process trusts.
struct DemoPeers {
  // Declared first and so removed last, after the servers that read their seed, media and
  // certificates from it.
  QTemporaryDir run;
  // Fixed before the seed is written, because the recording links in the seed contain this port.
  int mediaPort = freePort();
  kqtest::TestCertificateAuthority ca;
  QProcess media;
  std::unique_ptr<graphql::testing::AppSyncTestServer> server;
  // A constructor cannot use the ASSERT macros, so the first problem is kept here as text and
  // SetUp() fails each test with it. Empty means the peers are ready.
  QString failure;

  // The steps depend on each other: the seed and media folder come first, then the certificates,
  // then the media server that uses both, and last the GraphQL server that reads the seed. A
  // failure in the first two returns early and leaves server null.
  DemoPeers() {
    QProcess data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KQ_STACK_SIP_PASSWORD"), QStringLiteral("sip-secret"));
    env.insert(QStringLiteral("KQ_DEMO_PASSWORD"), QStringLiteral("demo-secret"));
    env.insert(QStringLiteral("KQ_STACK_WSS_URL"), QStringLiteral("wss://127.0.0.1:1/ws"));
    // The base address of the links the server will hand out; the download test expects exactly
    // this address with the file name added.
    env.insert(QStringLiteral("KQ_STACK_MEDIA_URL"), QStringLiteral("https://127.0.0.1:%1").arg(mediaPort));
    env.insert(QStringLiteral("KQ_STACK_ECHO_NUMBER"), QStringLiteral("9196"));
    data.setProcessEnvironment(env);
    data.start(QStringLiteral("node"), {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack/demo_data.js"),
                                        QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/seed.json"), run.path(),
                                        run.filePath(QStringLiteral("keys.json"))});
    // A script that cannot start or takes over a minute fails the first condition, one that ends
    // with an error the second. Its error output becomes the failure text.
    if (!data.waitForFinished(60000) || data.exitCode() != 0) {
      failure = QStringLiteral("demo data: ") + QString::fromUtf8(data.readAllStandardError());
      return;
    }
    QString caError;
    QDir().mkpath(run.filePath(QStringLiteral("ca")));
    if (!ca.create(run.filePath(QStringLiteral("ca")), &caError)) {
      failure = QStringLiteral("test CA: ") + caError;
      return;
    }
    // The default configuration is copied, extended by the test CA and put back, so the known
    // authorities stay. It holds for the whole process and must be in place before the first
    // download, or the media server's certificate would be refused.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.addCaCertificates(QSslCertificate::fromPath(ca.caCertificatePath()));
    QSslConfiguration::setDefaultConfiguration(trust);
    kqtest::endWithTestProcess(media);
    // With both channels merged, an error message from the script is read as its first output and
    // fails the check for "media " below.
    media.setProcessChannelMode(QProcess::MergedChannels);
    media.start(QStringLiteral("python3"), {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack/https_media.py"),
                                            run.filePath(QStringLiteral("media")), QString::number(mediaPort),
                                            ca.serverCertificatePath(), ca.serverKeyPath()});
    // The checks run in order and stop at the first that fails: the process starts, it prints
    // something, and the text begins with "media ". Waiting for that line keeps the tests from
    // connecting before the server has reported itself.
    if (!media.waitForStarted(10000) || !media.waitForReadyRead(10000) || !media.readAll().startsWith("media "))
      failure = QStringLiteral("the media server did not start");
    server = std::make_unique<graphql::testing::AppSyncTestServer>(
        QStringList{QStringLiteral("--seed=") + run.filePath(QStringLiteral("seed.json"))});
  }
  // After an early return the media server was not started and there is nothing to stop. Otherwise
  // it gets 5 seconds to end by itself before it is killed, and the last wait collects the killed
  // process so that QProcess is not destroyed while it runs.
  ~DemoPeers() {
    if (media.state() != QProcess::NotRunning) {
      media.terminate();
      if (!media.waitForFinished(5000)) media.kill();
      media.waitForFinished(2000);
    }
  }
};

// The peers are started once for the suite because that is slow, while the client, storage,
// application bloc and inbox are new for each test. An event added to the inbox passes through a
// use case and the repository to the server or the database, and the tests check the state, the
// stored rows and the request the server received.
class VoicemailInboxAppSync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers = new DemoPeers; }
  static void TearDownTestSuite() {
    delete peers;
    peers = nullptr;
  }

  // Builds the layers from the bottom up: token and login flag, client, storage, application bloc,
  // then the inbox that uses them all.
  void SetUp() override {
    ASSERT_TRUE(peers->failure.isEmpty()) << peers->failure.toStdString();
    ASSERT_TRUE(peers->server && peers->server->ok());
    // Set before the client exists, since the client is given the address of this token source.
    tokens.token = makeJwt({{"userId", "demo-user"}, {"customerId", "demo-customer"}});
    services::ServiceClient::setLoggedIn(true);
    services::ServiceSettings s;
    s.graphqlEndpoint = peers->server->graphqlUrl();
    s.realtimeEndpoint = peers->server->realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    client = std::make_unique<services::ServiceClient>(s, &tokens);
    client->install();
    // The key store has to be set before the databases are created, so that their keys come from
    // memory.
    storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage.createDatabases());

    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // Keeps each unread count the application bloc is told of, in order. Other events give a null
    // pointer here and are passed over.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* c = e.as<bloc::AppEventVoicemailUnreadCount>()) posted.push_back(c->count);
    });
    // One service instance serves both the repository's remote side and the inbox's own ports.
    auto service = std::make_shared<services::VoicemailService>(storage);
    auto repository = std::make_shared<VoicemailRepositoryImpl>(
        std::make_shared<VoicemailRemoteDataSourceImpl>(service, storage), std::make_shared<VoicemailLocalDataSourceImpl>(storage));
    VoicemailBlocPorts ports = VoicemailBlocPorts::standard(service);
    ports.pushes = nullptr;
    // The bloc is looked up at each call, not captured as it is now.
    ports.context.appBloc = [this] { return app.get(); };
    ports.context.mounted = [] { return true; };
    // Replaced by a no-op so that a finished download opens no folder window.
    ports.openFolder = [](QString) {};
    inbox = std::make_unique<VoicemailBloc>(std::move(ports), VoicemailDeleteUseCase(repository),
                                            VoicemailGetUseCase(repository), VoicemailMarkReadUseCase(repository),
                                            VoicemailSyncUseCase(repository));
  }
  // Takes the layers down from the top, so that the inbox goes before the application bloc it
  // reaches through its context. The last user id and the login flag are static and would
  // otherwise carry over into the next test.
  void TearDown() override {
    inbox.reset();
    app.reset();
    client.reset();
    services::ServiceClient::forgetLastUserId();
    services::ServiceClient::setLoggedIn(false);
  }
  // Sorted, so that the comparison with kDemoVoicemails does not depend on the order in which the
  // database lists its rows.
  QStringList storedIds() const {
    QStringList out;
    for (const auto& v : storage.listVoicemails()) out << v.id;
    out.sort();
    return out;
  }
  const VoicemailState& state() const { return inbox->state(); }

  static DemoPeers* peers;
  // Declared ahead of storage, so the temporary home is in place when storage is constructed and
  // is still there when it is destroyed.
  kqtest::TempHome home;
  TestTokenSource tokens;
  std::unique_ptr<services::ServiceClient> client;
  app_storage::AppStorage storage;
  // The application bloc holds pointers to this and the next two members, so they are declared
  // before it and outlive it.
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<VoicemailBloc> inbox;
  std::vector<int> posted;
};

DemoPeers* VoicemailInboxAppSync::peers = nullptr;

// Must stay in sorted order, since it is compared with sorted lists.
const QStringList kDemoVoicemails = {"voicemail-1", "voicemail-2", "voicemail-3", "voicemail-4", "voicemail-5"};

TEST_F(VoicemailInboxAppSync, TheDemoPageLandsInTheDatabaseAndTheList) {
  inbox->add(SyncVoicemails{20});
  // Checked before any event is processed, so the loading state has to be set within add() itself.
  EXPECT_EQ(state().status, VoicemailStatus::loading) << "an empty database shows loading";
  // Waits for the end of loading, not for success, so that an error is reported at once with its
  // message instead of as a timeout.
  ASSERT_TRUE(waitFor([&] { return state().status != VoicemailStatus::loading; }));
  ASSERT_EQ(state().status, VoicemailStatus::loaded) << state().errorMessage.value_or(QString()).toStdString();
  // The whole set of variables is compared, so the unused ones must be sent as explicit nulls.
  EXPECT_EQ(peers->server->received("voicemails"), (Json{{"filter", nullptr}, {"after", nullptr}, {"before", nullptr}, {"limit", 20}}));

  EXPECT_EQ(storedIds(), kDemoVoicemails);
  QStringList shown;
  for (const auto& v : state().voicemails) shown << v.id;
  shown.sort();
  EXPECT_EQ(shown, kDemoVoicemails);
  EXPECT_EQ(state().unreadCount, 5);
  EXPECT_FALSE(state().hasNextPage) << "five of twenty: the last page";
  const auto status = storage.getSyncStatus();
  EXPECT_EQ(status->isVoicemailSyncedOnce(), true);
  const auto stored = storage.listVoicemails();
  const auto first = std::find_if(stored.begin(), stored.end(), [](const auto& v) { return v.id == u"voicemail-1"; });
  ASSERT_NE(first, stored.end());
  EXPECT_TRUE(first->transcribedText && first->transcribedText->startsWith(QStringLiteral("Hi, this is about the delivery")));
  ASSERT_TRUE(first->contactMapping);
  // The database's change notice reaches the application's badge count.
  ASSERT_TRUE(waitFor([&] { return !posted.empty() && posted.back() == 5; }));
}

TEST_F(VoicemailInboxAppSync, AFullPageWithoutNextIdPagesByItsLastIdUntilTheServerRepeatsItself) {
  // A limit of 5 equals the number of voicemails in the seed, which makes the page full and leaves
  // the inbox unable to tell that it is the last.
  inbox->add(SyncVoicemails{5});
  ASSERT_TRUE(waitFor([&] { return state().status == VoicemailStatus::loaded; }));
  ASSERT_TRUE(state().hasNextPage) << "a full page may have more behind it";
  // Copied before the next page is loaded, to be compared with the cursor sent and with the one
  // left in the state.
  const std::optional<QString> cursor = state().nextCursor;
  ASSERT_TRUE(cursor);
  // The seed answers the same page for every cursor: the inbox sees a repeat and stops.
  inbox->add(LoadMoreVoicemails{std::nullopt, 20, true});
  ASSERT_TRUE(waitFor([&] { return !state().isLoadingMore; }));
  EXPECT_EQ(peers->server->received("voicemails")["before"], Json(cursor->toStdString()));
  EXPECT_FALSE(state().hasNextPage);
  // A repeated page must not move the cursor; it ends the paging by clearing hasNextPage alone.
  EXPECT_EQ(state().nextCursor, cursor);
}

TEST_F(VoicemailInboxAppSync, ReadAndDeleteReachTheServerAndTheDatabase) {
  inbox->add(SyncVoicemails{20});
  ASSERT_TRUE(waitFor([&] { return state().status == VoicemailStatus::loaded && state().voicemails.size() == 5; }));
  // Drops the counts posted by the first sync, so a 4 found below belongs to the read: five unread
  // less one.
  posted.clear();
  inbox->add(OnMarkVoicemailAsReadEvent{QStringLiteral("voicemail-1")});
  // Searches all posted counts and not just the last, because another may follow before the
  // condition is looked at.
  ASSERT_TRUE(waitFor([&] { return std::find(posted.begin(), posted.end(), 4) != posted.end(); }))
      << "the server's own count after the read";
  ASSERT_TRUE(waitFor([&] { return state().unreadCount == 4; })) << "and the list's, from the database";
  EXPECT_EQ(peers->server->received("updateVoicemail")["input"], (Json{{"id", "voicemail-1"}, {"isRead", true}}));

  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("voicemail-2")});
  // No events are processed in between, so the entry leaves the list before the server has
  // answered.
  EXPECT_EQ(state().voicemails.size(), 4u) << "gone from the list at once";
  // The id stays in this set while the request is under way; once it is empty, the database and
  // the server can be checked.
  ASSERT_TRUE(waitFor([&] { return state().deletingVoicemailIds.empty(); }));
  EXPECT_EQ(state().status, VoicemailStatus::loaded);
  EXPECT_FALSE(storedIds().contains("voicemail-2"));
  EXPECT_EQ(peers->server->received("deleteVoicemail"), (Json{{"id", "voicemail-2"}}));

  // The server refuses the next one: it comes back from the database with the reason.
  peers->server->setNext("deleteVoicemail", {{"value", {{"success", false}}}});
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("voicemail-3")});
  // The state was loaded before this delete, so the error can only come from the refusal.
  ASSERT_TRUE(waitFor([&] { return state().status == VoicemailStatus::error; }));
  EXPECT_EQ(state().errorMessage, "Failed to delete voicemail");
  EXPECT_TRUE(storedIds().contains("voicemail-3"));
  QStringList shown;
  for (const auto& v : state().voicemails) shown << v.id;
  EXPECT_TRUE(shown.contains("voicemail-3"));
}

TEST_F(VoicemailInboxAppSync, ALinkFromTheServerDownloadsTheRecordingIntoDownloads) {
  // The folder has to exist in the temporary home before the download writes to it.
  QDir().mkpath(home.downloads());
  // The link is requested and stored under the recording's storage id, which is not the
  // voicemail's own id used in the other tests.
  inbox->add(OnGenerateVoicemailLink{QStringLiteral("voicemail-storage-1")});
  ASSERT_TRUE(waitFor([&] { return state().voicemailLinkStatus == VoicemailLinkStatus::success; }));
  const QString url = state().voicemailLinks.at(QStringLiteral("voicemail-storage-1"));
  EXPECT_EQ(url, QStringLiteral("https://127.0.0.1:%1/voicemail.wav").arg(peers->mediaPort));

  inbox->add(OnDownloadVoicemailRequestedEvent{url});
  // Either result ends the wait, so a failed download shows its error message in the next line
  // without running into the timeout.
  ASSERT_TRUE(waitFor([&] { return state().lastDownloadedFilePath.has_value() || state().errorMessage.has_value(); }));
  ASSERT_TRUE(state().lastDownloadedFilePath) << state().errorMessage.value_or(QString()).toStdString();
  const QString path = *state().lastDownloadedFilePath;
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(home.downloads()).absolutePath());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("voicemail_")));
  EXPECT_TRUE(path.endsWith(QStringLiteral(".wav")));
  QFile written(path);
  // The very file the media server reads from, so equal contents prove that the recording arrived
  // whole and unchanged.
  QFile served(peers->run.filePath(QStringLiteral("media/voicemail.wav")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly) && served.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), served.readAll());
  // After a successful download the status is back at its starting value; success shows in
  // lastDownloadedFilePath instead.
  EXPECT_EQ(state().downloadStatus, DownloadStatus::initial);
}

}  // namespace
