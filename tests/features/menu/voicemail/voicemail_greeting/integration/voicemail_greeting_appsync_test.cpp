// The greeting holder against the GraphQL test server's greetings (sound files, speech,
// the voicemail entry that each change writes into the signed-in user) and the media
// REST peer: the load by stored settings, Generate, an MP3 upload, a recording's save,
// the deletion and the voicemail-to-email switch, each input as the resolver saw it.
#include "../../../../../services/support/media_peer.h"
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_bloc.h"
#include "scripted_recorder.h"
#include "services/media/media_rest_client.h"
#include "loggers/my_log_printer.h"
#include "services/client/request_logging.h"
#include "services/user_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace services::testing;
using namespace voicemail_greeting;

namespace {

// Goes through text into the default JSON type, whose objects compare equal whatever order their
// keys were written in. Both sides of a comparison of inputs should pass through it.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// The id selects which greeting data the server answers with. The name and number matter as well:
// Generate sends them, as "Ada Lovelace" and "+15550100".
auth::User userWith(const char* id, std::optional<auth::UserPermissionVoicemail> vm) {
  auth::User u;
  u.id = QString::fromLatin1(id);
  u.firstName = QStringLiteral("Ada");
  u.lastName = QStringLiteral("Lovelace");
  auth::PhoneNumber n;
  n.number = QStringLiteral("+15550100");
  u.defaultPhoneNumber = n;
  u.voicemail = std::move(vm);
  return u;
}

// Text and link left out stay unset, which is not the same as an empty string. The type is the
// back end's own word, "AUDIO" or "TEXT_TO_SPEECH".
auth::UserPermissionVoicemail vm(std::optional<bool> enabled, const char* type, std::optional<QString> text = {},
                                 std::optional<QString> link = {}) {
  auth::UserPermissionVoicemail v;
  v.enabled = enabled;
  v.type = QString::fromLatin1(type);
  v.text = std::move(text);
  v.audioLink = std::move(link);
  return v;
}

// The GraphQL server is created once for the suite, while the media peer, the REST client and the
// files folder are new for each test. Holders are made inside the tests with ports that read the
// fixture's fields when called, so a test steers them by setting stored, picked or the next server
// answer.
class GreetingAppSync : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() { server = new graphql::testing::AppSyncTestServer({QStringLiteral("--voicemail-greetings")}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ServiceAppSync::SetUp();
    QString error;
    // The peer has to run before its address and its certificate settings are read for the client
    // below.
    ASSERT_TRUE(media.start(&error)) << error.toStdString();
    services::MediaRestSettings s;
    s.endpoint = media.base();
    rest = std::make_unique<services::MediaRestClient>(s);
    rest->setSslConfiguration(media.trust());
    rest->setAccessToken([]() -> QCoro::Task<QString> { co_return QStringLiteral("tok-1"); });
    ASSERT_TRUE(files.isValid());
    // The default is a spoken greeting without a sound file, so a load ends with text, no link and
    // Generate available. Tests that need other settings replace this before they call
    // loadedBloc().
    stored = userWith("u-tts-none", vm(true, "TEXT_TO_SPEECH", QStringLiteral("Hello there")));
  }
  std::unique_ptr<VoicemailGreetingBloc> makeBloc() {
    VoicemailGreetingPorts ports;
    ports.storedUser = [this] { return stored; };
    ports.updateUser = [this](const graphql::User& u) { updates << u; };
    // Really reads the user from the test server, and counts it. The service object lives in the
    // coroutine's frame, so it stays valid until the awaited answer is there.
    ports.fetchUser = [this]() -> QCoro::Task<std::optional<graphql::User>> {
      ++fetches;
      services::UserService users;
      co_return co_await users.fetchUser();
    };
    // Folds the progress bar flag into the text as " [bar]", so one list comparison checks both
    // the wording and the kind of each toast.
    ports.progressToast = [this](const QString& t, bool bar) { toasts << (bar ? t + QStringLiteral(" [bar]") : t); };
    // Gives back the path that the test put in picked, or nullopt when none is set, without any
    // dialog.
    ports.pickAudioFile = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(picked); };
    // The service gets a plain pointer to the client. The holders are locals of the tests, so they
    // are gone before the fixture's members are destroyed.
    ports.service = std::make_shared<services::VoicemailGreetingService>(rest.get());
    ports.newRecorder = [this](QObject* parent) {
      return new recorder::RecorderBloc(kqtest::scriptedRecorderPorts([this] { return files.path(); }), parent);
    };
    return std::make_unique<VoicemailGreetingBloc>(ports);
  }
  // Null unless the state is the loaded one. The pointer leads into the holder's current state, so
  // the tests ask again after each event and do not keep it.
  static const VoicemailGreetingLoadedState* loaded(const VoicemailGreetingBloc& b) {
    return std::get_if<VoicemailGreetingLoadedState>(&b.state());
  }
  // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. A failed
  // load is reported here, and the caller still gets its holder.
  std::unique_ptr<VoicemailGreetingBloc> loadedBloc() {
    auto b = makeBloc();
    b->add(LoadVoicemailGreetingEvent{});
    EXPECT_TRUE(waitFor([&] { return loaded(*b) != nullptr; }));
    return b;
  }
  Json voicemailSent() { return plain(server->received("updateUserPermissions")["input"]); }
  // The file object closes at the end of this function, so the content is on disk by the time the
  // caller uses the path.
  QString file(const QString& name, const QByteArray& content) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }

  MediaPeer media;
  std::unique_ptr<services::MediaRestClient> rest;
  QTemporaryDir files;
  std::optional<auth::User> stored;
  std::optional<QString> picked;
  QList<graphql::User> updates;
  QStringList toasts;
  int fetches = 0;
};

TEST_F(GreetingAppSync, TheLoadFollowsTheStoredSettingsAndTheBackEndsSoundFile) {
  struct Case {
    const char* name;
    std::optional<auth::User> user;
    VoicemailGreetingLoadedState expected;
    QString text;
  };
  const QString sound = QStringLiteral("https://media.example.test/greetings/u-tts-sound.mp3");
  // The first row has type "AUDIO", a text and a link, yet expects the message variant with none
  // of them: the enabled flag outweighs the rest. Rows two and three differ by the user's sound
  // file: without one Generate is available, with one it is off and the link is held instead. The
  // last row takes its link from the stored settings.
  const std::vector<Case> cases = {
      {"disabled loads as an empty text", userWith("u-tts-sound", vm(false, "AUDIO", QStringLiteral("old"), QStringLiteral("https://x/y.mp3"))),
       {false, EVoicemailVariant::eMessage, {}, false, {}, false, false}, {}},
      {"text without a sound file", userWith("u-tts-none", vm(true, "TEXT_TO_SPEECH", QStringLiteral("Hello there"))),
       {false, EVoicemailVariant::eMessage, {}, true, {}, false, false}, QStringLiteral("Hello there")},
      {"text with a sound file", userWith("u-tts-sound", vm(true, "TEXT_TO_SPEECH", QStringLiteral("Hi"))),
       {false, EVoicemailVariant::eMessage, {}, false, sound, false, false}, QStringLiteral("Hi")},
      {"audio with a link", userWith("u-audio", vm(true, "AUDIO", std::nullopt, QStringLiteral("https://media.example.test/a.mp3"))),
       {false, EVoicemailVariant::eUpload, QStringLiteral("https://media.example.test/a.mp3"), false, {}, false, false}, {}},
  };
  // A new holder for each row, so nothing from the previous load can make the next one pass. The
  // ASSERT stops before a missing loaded state would be dereferenced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored = c.user;
    auto bloc = loadedBloc();
    ASSERT_TRUE(loaded(*bloc));
    EXPECT_EQ(*loaded(*bloc), c.expected);
    EXPECT_EQ(bloc->messageText(), c.text);
  }
  EXPECT_EQ(plain(server->received("getSoundFile")["input"]),
            plain(Json{{"userId", "u-tts-sound"}, {"type", "voicemailGreeting"}, {"isGetAll", true}}));
  EXPECT_TRUE(toasts.isEmpty());

  // A user without any voicemail settings ends in a toast and stays in the loading state.
  // makeBloc() is used because loadedBloc() would wait for a loaded state that does not come.
  stored = userWith("u-none", std::nullopt);
  auto bloc = makeBloc();
  bloc->add(LoadVoicemailGreetingEvent{});
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_TRUE(std::holds_alternative<VoicemailGreetingLoadingState>(bloc->state()));
}

TEST_F(GreetingAppSync, GenerateSpeaksTheTextHandsTheUserReadAgainOverAndAHeldLinkBlocksTyping) {
  auto bloc = loadedBloc();
  bloc->add(TTSMessageChangedEvent{QStringLiteral("Leave a message")});
  EXPECT_TRUE(loaded(*bloc)->canGenerate);
  bloc->add(GenerateTTSEvent{});
  bloc->add(GenerateTTSEvent{});  // ignored while the first runs
  // The link appearing is the sign that the whole run is over: by then the user has been read
  // again once and handed on as one update, which the checks below count.
  ASSERT_TRUE(waitFor([&] { return !loaded(*bloc)->greetingUrl.isEmpty(); }));
  EXPECT_EQ(server->calls("generateTTSVoicemailGreeting").size(), 1u);
  EXPECT_EQ(plain(server->received("generateTTSVoicemailGreeting")["input"]),
            plain(Json{{"stringToSay", "Leave a message"}, {"name", "Ada Lovelace"}, {"phoneNumber", "+15550100"}}));
  EXPECT_TRUE(loaded(*bloc)->greetingUrl.startsWith(QStringLiteral("https://media.example.test/greetings/tts-")));
  EXPECT_EQ(toasts, QStringList{"Generating message from text... [bar]"});
  EXPECT_EQ(fetches, 1);
  ASSERT_EQ(updates.size(), 1) << "the user read again goes to the user holder as an update";
  ASSERT_TRUE(updates[0].voicemail);
  EXPECT_EQ(updates[0].voicemail->text, QStringLiteral("Leave a message"));
  EXPECT_FALSE(bloc->isBusy());

  // New text would normally allow another Generate. With a link held neither changed nor empty
  // text does.
  bloc->add(TTSMessageChangedEvent{QStringLiteral("Leave a message!")});
  EXPECT_FALSE(loaded(*bloc)->canGenerate) << "a held link keeps Generate off";
  bloc->add(TTSMessageChangedEvent{QString()});
  EXPECT_FALSE(loaded(*bloc)->canGenerate);
}

TEST_F(GreetingAppSync, AnMp3FileIsSentInBase64AndItsLinkShown) {
  auto bloc = loadedBloc();
  // The length is given because the text holds a zero byte, which would end it early. The 18 bytes
  // include the literal's own closing zero, and a hundred repeats make 1800 bytes. The 0xff and
  // 0xfb bytes are not valid UTF-8, so a detour through text would spoil the content.
  const QByteArray bytes = QByteArray("ID3\x03\x00 fake mp3 \xff\xfb", 18).repeated(100);
  // The extension is in capitals to show that the check for MP3 ignores case.
  picked = file(QStringLiteral("GREETING.MP3"), bytes);
  bloc->add(SelectVoicemailGreetingVariantEvent{1});
  bloc->add(PickAudioFileEvent{});
  ASSERT_TRUE(waitFor([&] { return !loaded(*bloc)->audioLink.isEmpty(); }));
  const Json sent = voicemailSent();
  EXPECT_EQ(sent["voicemail"], plain(Json{{"enabled", true}, {"type", "AUDIO"}, {"audioFile", bytes.toBase64().toStdString()}}));
  EXPECT_EQ(sent.size(), 1u) << "the voicemail entry alone";
  EXPECT_TRUE(loaded(*bloc)->audioLink.startsWith(QStringLiteral("https://media.example.test/greetings/upload-")));
  EXPECT_EQ(loaded(*bloc)->selectedVariant, EVoicemailVariant::eUpload);
  EXPECT_EQ(toasts, QStringList{"Uploading voicemail... [bar]"});
  ASSERT_EQ(updates.size(), 1);

  toasts.clear();
  picked = file(QStringLiteral("greeting.wav"), "RIFF");
  bloc->add(PickAudioFileEvent{});
  // Checked right after add() without waiting: a file with another extension is refused before
  // anything is sent.
  EXPECT_EQ(toasts, QStringList{"File uploaded is not a valid mp3 file"});
}

// A greeting file goes out whole in the request's variables; the request log at its most
// talkative level must still not copy the file into the APP log files.
TEST_F(GreetingAppSync, RequestLoggingAtInfoHoldsNoWholeBase64File) {
  QTemporaryDir documents;
  // Sends the log files into a folder of this test, so only what is logged here is read back. The
  // path is captured by value, and the scope ends before the folder is removed.
  loggers::MyLogPrinter::ScopedInstances printers([path = documents.path()] { return path; });
  services::ScopedRequestLogging logging(true, services::LoggingLevel::info);
  auto bloc = loadedBloc();
  QByteArray bytes("ID3\x03\x00", 5);
  // Fills in 6000 bytes that are the same on every run. i * 7919 alone would repeat every 256
  // bytes, and adding i / 13 breaks that up. With the 5 byte head this makes 6005 bytes, or 8008
  // characters in base64, far more than the piece searched for below.
  for (int i = 0; i < 6000; ++i) bytes += char((i * 7919 + i / 13) & 0xff);
  const QString base64 = QString::fromLatin1(bytes.toBase64());
  picked = file(QStringLiteral("greeting.mp3"), bytes);
  bloc->add(SelectVoicemailGreetingVariantEvent{1});
  bloc->add(PickAudioFileEvent{});
  ASSERT_TRUE(waitFor([&] { return !loaded(*bloc)->audioLink.isEmpty(); }));
  ASSERT_EQ(voicemailSent()["voicemail"]["audioFile"], base64.toStdString()) << "the server got the whole file";
  // Written out first, since lines still held in memory would be missing from the files read next.
  loggers::MyLogPrinter::flushAll();
  QString logged;
  for (const QString& name : QDir(documents.path()).entryList({QStringLiteral("APP_*")}, QDir::Files)) {
    QFile f(QDir(documents.path()).filePath(name));
    if (f.open(QIODevice::ReadOnly)) logged += QString::fromUtf8(f.readAll());
  }
  // Guards the check after it: with an empty log, or files that could not be opened, the absence
  // of the base64 text would prove nothing.
  ASSERT_TRUE(logged.contains(QStringLiteral("GraphQL Query: mutation updateUserPermissions")))
      << "the request was not logged at all:\n" << logged.left(2000).toStdString();
  // Searches for the first 1000 characters and not the whole text, so a copy that was cut off
  // later is found too. A shorter excerpt is allowed.
  EXPECT_FALSE(logged.contains(base64.left(1000))) << "the APP log carries the file";
}

TEST_F(GreetingAppSync, ARecordingIsSavedUnderItsMp3KeyAndSavedIsToldOnlyAfterTheBackEndTookIt) {
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    Json permissions;  // the next updateUserPermissions answer, null: the store's
    QStringList toasts;
  };
  // The rows follow the two steps of a save. In the first the media peer answers 500. In the
  // second the upload succeeds but the user mutation brings no user. In the third both succeed.
  // Only the last may say "Voicemail saved", after the same opening toast.
  const std::vector<Case> cases = {
      {"the upload fails", 500, {}, nullptr,
       {"Uploading the audio... [bar]", "There was an error while uploading the audio file"}},
      {"no user comes back", 200, {}, Json{{"value", {{"success", false}, {"value", nullptr}}}},
       {"Uploading the audio... [bar]", "Something went wrong"}},
      {"saved", 200, {}, nullptr, {"Uploading the audio... [bar]", "Voicemail saved [bar]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    updates.clear();
    media.status = c.status;
    media.body = c.body;
    // nullptr in the table becomes a JSON null and means that the server answers by itself. It is
    // set before the holder exists, and the load sends no such mutation, so the answer is kept for
    // the save.
    if (!c.permissions.is_null()) server->setNext("updateUserPermissions", c.permissions);
    auto bloc = loadedBloc();
    bloc->add(SelectVoicemailGreetingVariantEvent{2});
    recorder::RecorderBloc* rec = bloc->recorderBloc();
    rec->add(recorder::InitialiseRecorderEvent{});
    rec->add(recorder::RecorderStartEvent{});
    // Starting is not instant, so the stop is sent only once the recording state is seen. The path
    // is read after the stopped state for the same reason.
    ASSERT_TRUE(waitFor([&] { return rec->state().status == recorder::RecordStatus::recording; }));
    rec->add(recorder::RecorderStopEvent{});
    ASSERT_TRUE(waitFor([&] { return rec->state().status == recorder::RecordStatus::stopped; }));
    ASSERT_TRUE(rec->audioPath().endsWith(QStringLiteral(".m4a")));
    // Only the last suffix is replaced: a recording named voicemail_1.m4a gives the key
    // greetings/voicemail_1.mp3.
    const std::string mp3Key = "greetings/" + QFileInfo(rec->audioPath()).completeBaseName().toStdString() + ".mp3";
    bloc->add(AudioRecordedEvent{});
    EXPECT_TRUE(loaded(*bloc)->isAudioRecorded);
    bloc->add(SaveRecordedAudioEvent{});
    bloc->add(SaveRecordedAudioEvent{});  // ignored while the first runs
    // Waits for both conditions, because the second toast alone could be seen while the save is
    // still running, and the checks on the updates need it finished.
    ASSERT_TRUE(waitFor([&] { return toasts.size() >= 2 && !bloc->isBusy(); }));
    EXPECT_EQ(toasts, c.toasts);
    if (c.toasts.last().startsWith(QStringLiteral("Voicemail saved"))) {
      EXPECT_EQ(voicemailSent()["voicemail"], plain(Json{{"enabled", true}, {"type", "AUDIO"}, {"s3Key", mp3Key}}))
          << "the m4a key stored as mp3";
      EXPECT_EQ(loaded(*bloc)->greetingUrl, QString::fromStdString("https://media.example.test/" + mp3Key));
      EXPECT_EQ(updates.size(), 1);
    } else {
      // A failed save must not touch the signed-in user, whichever of the two steps failed.
      EXPECT_TRUE(updates.isEmpty());
    }
  }
}

TEST_F(GreetingAppSync, VoicemailToEmailIsSavedAndARefusalRevertsTheSwitchAndKeepsThePlayer) {
  // A user with a sound file, so there is a link on screen whose survival can be checked after the
  // refusal.
  stored = userWith("u-tts-sound", vm(true, "TEXT_TO_SPEECH", QStringLiteral("Hi")));
  auto bloc = loadedBloc();
  const QString link = loaded(*bloc)->greetingUrl;
  ASSERT_FALSE(link.isEmpty());
  bloc->add(ToggleVoicemailToEmailEvent{true});
  // The switch shows the new value at once, while the request is still under way. isSavingSetting
  // marks that time, and its end is what the waits look for.
  EXPECT_TRUE(loaded(*bloc)->isSavingSetting);
  EXPECT_TRUE(loaded(*bloc)->voicemailToEmailEnabled);
  ASSERT_TRUE(waitFor([&] { return !loaded(*bloc)->isSavingSetting; }));
  // Sends the switch and the enabled flag only. Type, text and link are left out of the input.
  EXPECT_EQ(voicemailSent(), plain(Json{{"voicemail", {{"enabled", true}, {"voicemailToEmailAble", true}}}}));
  EXPECT_TRUE(loaded(*bloc)->voicemailToEmailEnabled);
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates[0].voicemail->voicemailToEmailAble, true) << "the server's user carries the change";

  // The next answer reports no success and carries no user. The switch goes from true to false and
  // must return to true. The toast list holds this one failure, so the successful change before it
  // told nothing.
  server->setNext("updateUserPermissions", Json{{"value", {{"success", false}, {"value", nullptr}}}});
  bloc->add(ToggleVoicemailToEmailEvent{false});
  ASSERT_TRUE(waitFor([&] { return !loaded(*bloc)->isSavingSetting; }));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_TRUE(loaded(*bloc)->voicemailToEmailEnabled) << "back to what the back end holds";
  EXPECT_EQ(loaded(*bloc)->greetingUrl, link) << "the player stays";
}

TEST_F(GreetingAppSync, DeletingRemovesTheSoundFilesAndSendsTheEnabledFlagAlone) {
  stored = userWith("u-del", vm(true, "TEXT_TO_SPEECH", QStringLiteral("Bye")));
  // The store has no sound file for this user, so the load is given one scripted answer in order
  // to hold a link. The later deletion meets the real store, finds nothing and leads to the toast
  // checked at the end.
  server->setNext("getSoundFile", Json{{"value", Json::array({{{"id", "s"}, {"storageUrl", "https://media.example.test/g/u-del.mp3"}}})}});
  auto bloc = loadedBloc();
  ASSERT_FALSE(loaded(*bloc)->greetingUrl.isEmpty());
  bloc->add(DeleteVoicemailGreetingEvent{});
  // The state is tested for null first, as the holder may pass through another state than the
  // loaded one. The empty link and the end of the deletion are both needed before the requests are
  // looked at.
  ASSERT_TRUE(waitFor([&] { return loaded(*bloc) && loaded(*bloc)->greetingUrl.isEmpty() && !bloc->isDeleting(); }));
  ASSERT_TRUE(waitFor([&] { return server->calls("updateUserPermissions").size() > 0; }));
  EXPECT_EQ(plain(server->received("deleteAllSoundfiles")["input"]),
            plain(Json{{"userId", "u-del"}, {"type", "voicemailGreeting"}, {"isGetAll", true}}));
  // The enabled flag goes out alone, and even though the deletion reported a failure. With the
  // link gone and the text still there, Generate is available again.
  EXPECT_EQ(voicemailSent(), plain(Json{{"voicemail", {{"enabled", true}}}}));
  EXPECT_TRUE(loaded(*bloc)->canGenerate);
  EXPECT_EQ(toasts, QStringList{"Something went wrong"}) << "the store held no sound file of u-del to delete";
}

}  // namespace
