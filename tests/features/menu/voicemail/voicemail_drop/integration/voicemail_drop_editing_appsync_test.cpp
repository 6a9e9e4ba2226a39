// The add/edit flow of the drop holder against the GraphQL test server's drop store and
// the media REST peer: the limit of three personal drops, the chosen file's type, size
// and length (MP3 files made here with GStreamer and measured by the real player), the
// saves by kind as the resolvers receive them, renames, duplicates and failed uploads.
#include "../../../../../services/support/media_peer.h"
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"
#include "services/media/media_rest_client.h"
#include "services/voicemail_drop_service.h"
#include "core/time/virtual_clock.h"
#include "scripted_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gst/gst.h>

using namespace services::testing;
using namespace voicemail_drop;

namespace {

// Reparsed into the nlohmann type with sorted keys, so that objects compare equal whatever the
// order of their members.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// An MP3 file of `seconds` of a sine (44.1 kHz mono, constant `kbps`, with its length
// header), padded with zero bytes to `size` when given.
QString makeMp3(const QString& path, double seconds, qint64 size = -1, int kbps = 32) {
  // GStreamer may already be running in this process through the player, so it is started once and
  // only if needed.
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  const int perBuffer = 4410;  // 0.1 s
  // Rounds to the nearest tenth of a second instead of cutting off: 1.5 s gives 15 buffers, 301 s
  // gives 3010.
  const int buffers = static_cast<int>(seconds * 10.0 + 0.5);
  // The fixed number of buffers is what ends the stream, and with it the wait below. `xingmux`
  // adds the length header, and the quotes around the location keep a path with spaces in one
  // piece.
  const QByteArray pipe = "audiotestsrc wave=sine num-buffers=" + QByteArray::number(buffers) +
                          " samplesperbuffer=" + QByteArray::number(perBuffer) +
                          " ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc target=bitrate cbr=true bitrate=" +
                          QByteArray::number(kbps) + " ! xingmux ! filesink location=\"" + path.toUtf8() + "\"";
  GError* error = nullptr;
  // This call can return a pipeline and an error together, so the error is freed whatever the
  // pipeline is.
  GstElement* pipeline = gst_parse_launch(pipe.constData(), &error);
  EXPECT_TRUE(pipeline) << (error ? error->message : "no pipeline");
  if (error) g_error_free(error);
  // The function returns a value and therefore cannot use ASSERT, so a failure is noted by EXPECT
  // and the path is returned without a file behind it.
  if (!pipeline) return path;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // The end of the stream is reported once the file sink has received everything. After 60 seconds
  // without an end or an error the message is null, which the check below also takes for a
  // failure.
  GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  EXPECT_TRUE(m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) << "the MP3 fixture was not made";
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  // GStreamer requires the null state before the last reference is dropped. It also closes the
  // file, which must have happened before the resize below.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (size >= 0) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // Growing the file adds zeros, but shrinking it would cut off sound. 120 s at 320 kbps is
    // about 4,800,000 bytes, so the sizes of 5,000,000 and 5,000,001 leave the audio whole.
    EXPECT_LE(f.size(), size);
    f.resize(size);
  }
  return path;
}

// The drop store runs once for the suite, while the media peer, its client and the folder of sound
// files are new for each test. What the media peer has seen can thus be counted from zero.
class DropEditing : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() {
    server = new graphql::testing::AppSyncTestServer({QStringLiteral("--voicemail-drops"), QStringLiteral("--voicemail-greetings")});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ServiceAppSync::SetUp();
    QString error;
    // The peer must be running first, because the client needs its address and its certificate
    // settings.
    ASSERT_TRUE(media.start(&error)) << error.toStdString();
    services::MediaRestSettings s;
    s.endpoint = media.base();
    rest = std::make_unique<services::MediaRestClient>(s);
    rest->setSslConfiguration(media.trust());
    rest->setAccessToken([]() -> QCoro::Task<QString> { co_return QStringLiteral("tok-1"); });
    // The service gets a plain pointer to the client. `rest` is declared before `service`, so the
    // client is destroyed after the fixture's hold on the service is released.
    service = std::make_shared<services::VoicemailDropService>([] { return QStringLiteral("u-admin"); }, rest.get());
    ASSERT_TRUE(files.isValid());
  }
  std::unique_ptr<VoicemailDropBloc> makeBloc() {
    VoicemailDropPorts ports;
    ports.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u-admin");
      u.role = QStringLiteral("ADMIN");
      return std::optional<auth::User>(u);
    };
    ports.toast = [this](const QString& t) { toasts << t; };
    // Kept apart from `toasts`, so the notice that an upload has begun is never mistaken for an
    // error.
    ports.progressToast = [this](const QString& t) { progress << t; };
    ports.alert = [this](const QString& t) { alerts << t; };
    ports.push = [this](const QString& r) { routes << r; return true; };
    ports.pop = [this] { ++pops; };
    // Returns a copy: QCoro would move from the member itself, and the tests still compare
    // `*picked` with the preview path afterwards.
    ports.pickAudioFile = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(picked); };
    ports.service = service;
    // The recorder gets scripted ports and the temporary folder for its files, with the parent
    // that the holder passes in.
    ports.newRecorder = [this](QObject* parent) {
      return new recorder::RecorderBloc(kqtest::scriptedRecorderPorts([this] { return files.path(); }), parent);
    };
    return std::make_unique<VoicemailDropBloc>(ports);
  }
  // Null when the add/edit page is not the current state, which is also how the tests see that the
  // page has closed.
  static const AddOrEditVoicemailDropState* editing(const VoicemailDropBloc& b) {
    return std::get_if<AddOrEditVoicemailDropState>(&b.state());
  }
  static const VoicemailDropLoadedState* loaded(const VoicemailDropBloc& b) {
    return std::get_if<VoicemailDropLoadedState>(&b.state());
  }
  // For use after a save or a load: the loaded state is back and no shared list is still on its
  // way.
  bool reloaded(VoicemailDropBloc& b) {
    return waitFor([&] { return loaded(b) && !loaded(b)->isLoadingShared; });
  }
  // The created drop's input as the resolver received it.
  Json created() { return plain(server->received("createVoicemailDrop")["input"]); }
  Json updated() { return plain(server->received("updateVoicemailDrop")["input"]); }
  int count(const char* field) { return static_cast<int>(server->calls(field).size()); }
  // Types a name and a message, then asks for the spoken preview.
  void typeTextDrop(VoicemailDropBloc& b, const QString& name, const QString& message) {
    // Saving needs a name and a finished preview, so the wait for `canSave` covers the request for
    // the spoken text. A failed ASSERT ends this helper alone; the calling test goes on.
    b.add(NameChangedEvent{name});
    b.add(TTSMessageChangedEvent{message});
    b.add(GenerateTTSPreviewEvent{});
    ASSERT_TRUE(waitFor([&] { return editing(b) && editing(b)->canSave; }));
  }
  QString fixture(const QString& name) const { return files.filePath(name); }

  MediaPeer media;
  std::unique_ptr<services::MediaRestClient> rest;
  std::shared_ptr<services::VoicemailDropService> service;
  QTemporaryDir files;
  std::optional<QString> picked;
  QStringList toasts, progress, alerts, routes;
  int pops = 0;
};

TEST_F(DropEditing, AddingOpensThePageUntilThreePersonalDropsWhateverTheSharedOnesAndATextDropIsCreated) {
  auto bloc = makeBloc();
  // The limit is counted over the loaded list, so the list has to be there before the first add.
  bloc->add(LoadVoicemailDropEvent{false});
  ASSERT_TRUE(reloaded(*bloc));
  // Two personal drops and three shared ones.
  bloc->add(AddVoicemailDropEvent{});
  EXPECT_TRUE(alerts.isEmpty());
  EXPECT_EQ(routes, QStringList{"/voicemail/add-edit-voicemail-drop"});
  ASSERT_TRUE(editing(*bloc));
  // A new page starts on the text kind with no preview. The three flags stand for remote preview,
  // can save and is saving, in that order.
  EXPECT_EQ(*editing(*bloc), (AddOrEditVoicemailDropState{EVoicemailVariant::eMessage, QString(), false, false, false}));

  // Accents and an emoji in the name must reach the server unchanged, which the comparison of the
  // created input checks.
  typeTextDrop(*bloc, QStringLiteral("Ünïcødé 😀 drop"), QStringLiteral("We call you back"));
  EXPECT_TRUE(editing(*bloc)->isRemotePreview);
  EXPECT_TRUE(editing(*bloc)->previewPath.startsWith(QStringLiteral("https://media.example.test/tts/")));
  EXPECT_EQ(plain(server->received("synthesize")["input"]), plain(Json{{"stringToSay", "We call you back"}}));
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  ASSERT_TRUE(reloaded(*bloc));
  EXPECT_EQ(created(), plain(Json{{"userId", "u-admin"}, {"fileType", "USER"}, {"fileName", "Ünïcødé 😀 drop"}, {"extensionType", "TTS"},
                                  {"ttsContent", "We call you back"}}));
  // The five drops from the start and the new one. Three of the six are personal, which is what
  // the next add runs into.
  EXPECT_EQ(loaded(*bloc)->voicemailDrops.size(), 6);

  routes.clear();
  // With two personal drops the page opened, with three it does not. The three shared drops were
  // there both times and do not count.
  bloc->add(AddVoicemailDropEvent{});
  EXPECT_EQ(alerts, QStringList{"You have reached the VM drop limit of 3. Please edit or delete the current list to add "
                                "new or make changes"});
  EXPECT_TRUE(routes.isEmpty());
  EXPECT_TRUE(loaded(*bloc)) << "the alert changes nothing else";
}

TEST_F(DropEditing, TheChosenFilesTypeSizeAndLengthDecideThePreview) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    QString toast;  // empty: accepted
  };
  // Both limits include their own value: 5,000,000 bytes and 300 s pass, one byte or one second
  // more is refused. Each file is made when its row runs, not when the table is built.
  const std::vector<Case> cases = {
      {"Greeting.MP3 of 5,000,000 bytes", [&] { return makeMp3(fixture("Greeting.MP3"), 120.0, 5000000, 320); }, {}},
      {"one byte more", [&] { return makeMp3(fixture("big.mp3"), 120.0, 5000001, 320); }, QStringLiteral("File size is more than 5 MBs")},
      {"300 s", [&] { return makeMp3(fixture("long-300.mp3"), 300.0); }, {}},
      {"301 s", [&] { return makeMp3(fixture("long-301.mp3"), 301.0); }, QStringLiteral("File size is more than 5 minutes")},
      {"a .wav", [&] {
         // The content is a real MP3, so the name ending alone causes the refusal. The first row
         // shows that the ending may be in capitals.
         const QString p = fixture("voice.wav");
         QFile::copy(makeMp3(fixture("for-wav.mp3"), 1.0), p);
         return p;
       }, QStringLiteral("File uploaded is not a valid mp3 file")},
      {"text named .mp3", [&] {
         // The opposite case: the ending is right but there is no sound to measure, so the name
         // alone is not enough either.
         const QString p = fixture("notes.mp3");
         QFile f(p);
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray("just some words, no sound at all\n").repeated(20));
         return p;
       }, QStringLiteral("File uploaded is not a valid mp3 file")},
      {"a folder", [&] {
         // A folder with a fitting name must end in the same message and not in a wait for a
         // length that never comes.
         const QString p = fixture("folder.mp3");
         QDir().mkpath(p);
         return p;
       }, QStringLiteral("File uploaded is not a valid mp3 file")},
  };
  const int creates = count("createVoicemailDrop");
  auto bloc = makeBloc();
  bloc->add(AddVoicemailDropEvent{});
  bloc->add(SelectVariantEvent{1});
  // The name is typed before any file is chosen, so from here on the chosen file alone decides
  // whether saving is possible.
  bloc->add(NameChangedEvent{QStringLiteral("File drop")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    picked = c.make();
    bloc->add(PickAudioFileEvent{});
    // Ends on either outcome. After an accepted file this relies on the next choice dropping the
    // old preview at once, as a path left over would end the wait too early. The limit is 30
    // seconds because a real player measures the length.
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty() || (editing(*bloc) && !editing(*bloc)->previewPath.isEmpty()); }, 30000));
    if (c.toast.isEmpty()) {
      EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
      // Accepted: the preview is the local file itself, so it is not remote, and saving is
      // possible.
      EXPECT_EQ(*editing(*bloc), (AddOrEditVoicemailDropState{EVoicemailVariant::eUpload, *picked, false, true, false}));
    } else {
      EXPECT_EQ(toasts, QStringList{c.toast});
      // A refused file also takes away the preview of an accepted one chosen before it, so that
      // one cannot be saved by mistake.
      EXPECT_TRUE(editing(*bloc)->previewPath.isEmpty());
      EXPECT_FALSE(editing(*bloc)->canSave);
    }
  }
  EXPECT_EQ(count("createVoicemailDrop"), creates) << "choosing uploads nothing";
  EXPECT_TRUE(media.seen.isEmpty());
}

TEST_F(DropEditing, AnUploadedFileIsSavedWithThePeersUrlAndAFailedUploadCreatesNothing) {
  const int creates = count("createVoicemailDrop");
  auto bloc = makeBloc();
  bloc->add(AddVoicemailDropEvent{});
  bloc->add(SelectVariantEvent{1});
  bloc->add(NameChangedEvent{QStringLiteral("Uploaded")});
  picked = makeMp3(fixture(QStringLiteral("hello.mp3")), 1.5);
  bloc->add(PickAudioFileEvent{});
  ASSERT_TRUE(waitFor([&] { return editing(*bloc) && editing(*bloc)->canSave; }, 30000));

  // The peer refuses the upload: nothing is created, the page keeps everything.
  media.status = 500;
  // The peer is set to answer 500, so the upload, the first step of the save, fails. The saving
  // flag must be set within `add`, because it is what stops the second press.
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(editing(*bloc));
  EXPECT_TRUE(editing(*bloc)->isSaving);
  bloc->add(SaveVoicemailDropEvent{});  // a second press while the first runs
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_EQ(progress, QStringList{"Uploading the audio..."}) << "the second press started nothing";
  EXPECT_EQ(count("createVoicemailDrop"), creates);
  EXPECT_EQ(pops, 0);
  // The state is the one from before the save, with the saving flag off again, so the user can
  // retry without choosing the file or typing the name again.
  EXPECT_EQ(*editing(*bloc), (AddOrEditVoicemailDropState{EVoicemailVariant::eUpload, *picked, false, true, false}));
  EXPECT_EQ(bloc->nameText(), QStringLiteral("Uploaded"));

  media.status = 200;
  toasts.clear();
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  // The address given by the peer is stored as "s3url" with the kind "UPLOAD", and the input
  // carries no text content.
  EXPECT_EQ(created(), plain(Json{{"userId", "u-admin"}, {"fileType", "USER"}, {"fileName", "Uploaded"}, {"extensionType", "UPLOAD"},
                                  {"s3url", "https://media.test/u/hello.mp3"}}));
  // One refused and one accepted upload. The second press sent nothing, and a chosen MP3 needs no
  // conversion request.
  ASSERT_EQ(media.seen.size(), 2);
  EXPECT_EQ(media.seen.last().path, "/media/voicemailDrop/shared/wav");
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(DropEditing, ARecordingIsUploadedConvertedAndSavedWithTheMp3UrlAndAFailedConversionCreatesNothing) {
  // Lets the test step through the half second given to the recorder. The servers still answer in
  // real time, so their answers are awaited as usual. It is set up before the holder, which is
  // therefore destroyed first.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  const int creates = count("createVoicemailDrop");
  auto bloc = makeBloc();
  bloc->add(AddVoicemailDropEvent{});
  bloc->add(SelectVariantEvent{2});
  // Choosing the recording kind is what makes the recorder available, so it is fetched after that
  // event.
  recorder::RecorderBloc* rec = bloc->recorderBloc();
  ASSERT_TRUE(rec);
  bloc->add(NameChangedEvent{QStringLiteral("Recorded")});
  rec->add(recorder::InitialiseRecorderEvent{});
  rec->add(recorder::RecorderStartEvent{});
  // Recording must have begun before the stop is sent, or there would be nothing to save.
  ASSERT_TRUE(waitFor([&] { return rec->state().status == recorder::RecordStatus::recording; }));
  rec->add(recorder::RecorderStopEvent{});
  // Sent before the recorder has reported that it stopped. The holder has to wait and read the
  // path of the recording later, not at this moment.
  bloc->add(AudioRecordedEvent{});
  ASSERT_TRUE(waitFor([&] { return rec->state().status == recorder::RecordStatus::stopped; }));
  // One millisecond short of the delay: nothing may be taken over at 499 ms, and the next step
  // completes the 500.
  clock.advance(core::time::Millis(499));
  QCoreApplication::processEvents();
  EXPECT_FALSE(editing(*bloc)->canSave) << "the recorder is given half a second to finish";
  clock.advance(core::time::Millis(1));
  ASSERT_TRUE(waitFor([&] { return editing(*bloc) && editing(*bloc)->canSave; }));
  EXPECT_FALSE(rec->audioPath().isEmpty());
  EXPECT_EQ(editing(*bloc)->previewPath, rec->audioPath());
  EXPECT_FALSE(editing(*bloc)->isRemotePreview);

  // The conversion answers without an MP3 address: nothing is created.
  media.body = R"({"media":{"s3Key":"uploads/rec.m4a"}})";
  // The same body answers both requests. It has the "s3Key" that the upload reads, so the upload
  // succeeds, and it lacks the "url" that the conversion needs, so the failure falls on the second
  // step.
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_EQ(count("createVoicemailDrop"), creates);
  // The recording stays usable after the failure, and the next save starts again from the upload.
  EXPECT_TRUE(editing(*bloc)->canSave);

  // An empty body puts the peer back to its own answers.
  media.body.clear();
  toasts.clear();
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  // The address comes from the conversion, not the upload, and is stored whole with its query
  // part. The kind is "S3URL", unlike "UPLOAD" for a chosen file.
  EXPECT_EQ(created(), plain(Json{{"userId", "u-admin"}, {"fileType", "USER"}, {"fileName", "Recorded"}, {"extensionType", "S3URL"},
                                  {"s3url", "https://media.test/c/x.mp3?X-Expires=300&X-Signature=abc"}}));
  // The failed attempt left its requests in the list too, so the last two are checked: first the
  // upload, then the conversion.
  ASSERT_GE(media.seen.size(), 2);
  EXPECT_EQ(media.seen[media.seen.size() - 2].path, "/media/voicemailDrop/shared/wav");
  EXPECT_EQ(media.seen.last().path, "/media/convert/voicemailDrop");
  // The conversion must be given the key that the upload returned, which here is built from the
  // name of the recorded file.
  EXPECT_EQ(plain(Json::parse(media.seen.last().body.toStdString()))["s3Key"],
            plain(Json("uploads/" + QFileInfo(rec->audioPath()).fileName().toStdString())));
}

TEST_F(DropEditing, EditingOpensByStoredTypeAndRenamesSendOnlyTheNameAndKey) {
  struct Case {
    const char* key;
    EVoicemailVariant variant;
  };
  // The stored type decides which part of the page opens: recording, upload or text. The first key
  // has "wav" in its name, but its preview is an address ending in ".mp3" like the others.
  for (const Case& c : {Case{"vd-admin-wav", EVoicemailVariant::eRecord}, Case{"vd-sales-1", EVoicemailVariant::eUpload},
                        Case{"vd-support-1", EVoicemailVariant::eMessage}, Case{"vd-agent-mp3", EVoicemailVariant::eUpload}}) {
    SCOPED_TRACE(c.key);
    // A new holder for each row, so the wait below cannot be met by the page of the row before.
    auto bloc = makeBloc();
    bloc->add(EditVoicemailDropEvent{QString::fromLatin1(c.key)});
    ASSERT_TRUE(waitFor([&] { return editing(*bloc) != nullptr; }));
    EXPECT_EQ(editing(*bloc)->variant, c.variant);
    EXPECT_EQ(editing(*bloc)->previewPath, QStringLiteral("https://media.example.test/drops/") + c.key + ".mp3");
    EXPECT_TRUE(editing(*bloc)->isRemotePreview);
    // An opened drop already has a name and a preview, yet saving stays off until something is
    // changed.
    EXPECT_FALSE(editing(*bloc)->canSave);
    if (c.variant == EVoicemailVariant::eMessage) {
      EXPECT_EQ(bloc->messageText(), QStringLiteral("We are closed"));
    }
  }

  // A rename of a recorded drop: the new name and the key only.
  auto bloc = makeBloc();
  bloc->add(EditVoicemailDropEvent{QStringLiteral("vd-admin-wav")});
  ASSERT_TRUE(waitFor([&] { return editing(*bloc) != nullptr; }));
  bloc->add(NameChangedEvent{QStringLiteral("Renamed")});
  EXPECT_TRUE(editing(*bloc)->canSave);
  bloc->add(SaveVoicemailDropEvent{});
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  // The audio was not touched, so neither an address nor "extensionType" is sent, and the stored
  // sound stays as it is.
  EXPECT_EQ(updated(), plain(Json{{"vdRefKey", "vd-admin-wav"}, {"userId", "u-admin"}, {"fileType", "USER"}, {"newFileName", "Renamed"}}));
  EXPECT_FALSE(bloc->editedVoicemailDrop()) << "a save ends the edit";

  // A text drop with its name unchanged: no new name, the message again with TTS.
  bloc->add(EditVoicemailDropEvent{QStringLiteral("vd-support-1")});
  // The same holder is used again after its save cleared the edited drop, so both conditions
  // together mean that the new one has arrived.
  ASSERT_TRUE(waitFor([&] { return editing(*bloc) && bloc->editedVoicemailDrop(); }));
  bloc->add(TTSMessageChangedEvent{QStringLiteral("Closed today")});
  bloc->add(GenerateTTSPreviewEvent{});
  ASSERT_TRUE(waitFor([&] { return editing(*bloc) && !editing(*bloc)->previewPath.isEmpty(); }));
  // The name is typed again but equals the stored one, so the input below must not contain
  // "newFileName". Sent along, it could be refused as a repeated name.
  bloc->add(NameChangedEvent{QStringLiteral("Support closed")});
  ASSERT_TRUE(editing(*bloc)->canSave);
  bloc->add(SaveVoicemailDropEvent{});
  // The count goes on from the first save in this test, hence 2.
  ASSERT_TRUE(waitFor([&] { return pops == 2; }));
  EXPECT_EQ(updated(), plain(Json{{"vdRefKey", "vd-support-1"}, {"userId", "u-admin"}, {"fileType", "USER"}, {"extensionType", "TTS"},
                                  {"ttsContent", "Closed today"}}));
}

TEST_F(DropEditing, SaveAnswersDuplicateNamesRefusalsAndErrorsKeepThePageOpen) {
  struct Case {
    const char* name;
    Json answer;  // the next createVoicemailDrop answer; null: the store's own
    QString toast;
  };
  // The store's own answer and the second row differ in case and in their last letter, yet give
  // the same message, so the text is matched loosely. The other rows fall back to the general one.
  const std::vector<Case> cases = {
      {"the store's duplicate", nullptr, QStringLiteral("Voicemail drop with such name already exists. Please use a different name.")},
      {"another case", Json{{"value", {{"success", false}, {"errors", {{{"code", "BAD_REQUEST"}, {"message", "NEWFILENAME ALREADY EXIST"}, {"details", nullptr}}}}, {"value", nullptr}}}},
       QStringLiteral("Voicemail drop with such name already exists. Please use a different name.")},
      {"refused without errors", Json{{"value", {{"success", false}, {"errors", Json::array()}, {"value", nullptr}}}},
       QStringLiteral("Something went wrong")},
      {"an error", Json("error"), QStringLiteral("Something went wrong")},
      {"no answer", Json("null"), QStringLiteral("Something went wrong")},
  };
  auto bloc = makeBloc();
  bloc->add(AddVoicemailDropEvent{});
  // This name already belongs to one of the administrator's seeded drops, so the store itself
  // refuses the first save.
  typeTextDrop(*bloc, QStringLiteral("Admin \u00e9t\u00e9 \"quoted\""), QStringLiteral("Hello"));
  // A copy taken once. Each failure must return to exactly this state, which also lets the next
  // row start from the same page.
  const AddOrEditVoicemailDropState before = *editing(*bloc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    // The `nullptr` row is a JSON null and is skipped here. `Json("null")` is a text, so it is
    // passed on to the server as an instruction.
    if (!c.answer.is_null()) server->setNext("createVoicemailDrop", c.answer);
    bloc->add(SaveVoicemailDropEvent{});
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{c.toast});
    // Checked as soon as the toast is there: by then the saving flag must be off again and the
    // preview still in place.
    EXPECT_EQ(*editing(*bloc), before);
    EXPECT_EQ(pops, 0);
  }
}

}  // namespace
