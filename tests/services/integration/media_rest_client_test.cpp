// The media REST client and the drop and greeting operations over it, against an HTTPS
// media peer on 127.0.0.1 (a certificate from a test CA) that checks the bearer token,
// reads the multipart part as a server would and answers the status a test asks for;
// a peer that never answers shows the 30 s limit on the virtual clock.
#include "../support/media_peer.h"
#include "../support/raw_http_peer.h"
#include "../support/service_fixture.h"
#include "core/time/virtual_clock.h"
#include "services/media/media_rest_client.h"
#include "services/voicemail_drop_service.h"
#include "services/voicemail_greeting_service.h"
#include "test_ca.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

using namespace services;
using namespace services::testing;

namespace {

// Runs media uploads and conversions end to end: the fixture starts an HTTPS peer and points a
// client at it, and a test usually calls a service over that client, then compares the requests
// kept in `peer.seen`, the returned value and the log lines in `lines`. The peer's `status` and
// `body` and the fixture's `token` stay as a test sets them until it changes them again, so the
// order of steps within a test matters. The URL rules are checked without a request, and the stall
// test builds its own client against a silent peer on a virtual clock.
class MediaRest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    MediaRestSettings s;
    s.endpoint = peer.base();
    client = std::make_unique<MediaRestClient>(s);
    client->setSslConfiguration(peer.trust());
    // Captures `this` rather than the text, so a token changed after SetUp is what the next call
    // returns; the no-token case relies on this by clearing `token`.
    client->setAccessToken([this]() -> QCoro::Task<QString> { co_return QString(token); });
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& l) { lines << l; });
    ASSERT_TRUE(files.isValid());
  }
  // The QFile closes as it goes out of scope, so the content is flushed before the caller sees the
  // path. ASSERT needs a void function, hence EXPECT: after a failed open the path is still
  // returned.
  QString file(const QString& name, const QByteArray& content) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }

  // Declared before `client`, so it is destroyed after it and the client never outlives the server
  // it talks to.
  MediaPeer peer;
  std::unique_ptr<MediaRestClient> client;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
  QTemporaryDir files;
  QString token = QStringLiteral("tok-123");
  QStringList lines;
};

TEST_F(MediaRest, TheDropUploadStreamsOneFilePartAndReadsTheMemberItsKindNames) {
  // The length must be given because the first byte is zero: without it the array would end there
  // and be empty. It counts 2 + 9 + 2 + 16 + 1 = 30 bytes, with a line break and dashes inside to
  // look like a part's end.
  const QByteArray audio = QByteArray("\x00\x01m4a-bytes\r\n--not-a-boundary\xff", 30);
  const QString path = file(QStringLiteral("recording.m4a"), audio);
  VoicemailDropService drops({}, client.get());
  // For this kind the result is the `url` text inside the answer's `media` object.
  EXPECT_EQ(await(drops.uploadAudioFile(path, VMDropFileExtensionType::upload)),
            QStringLiteral("https://media.test/u/recording.m4a"));
  ASSERT_EQ(peer.seen.size(), 1);
  // A reference into the peer's list: the next request adds an entry and may move the storage, so
  // all reads through it come before the second upload.
  const MediaPeer::Seen& s = peer.seen.first();
  EXPECT_EQ(s.path, "/media/voicemailDrop/shared/wav");
  EXPECT_EQ(s.authorization, "Bearer tok-123");
  EXPECT_TRUE(s.contentType.startsWith("multipart/form-data; boundary=")) << s.contentType.toStdString();
  EXPECT_EQ(s.part.count, 1) << "one part, no text fields";
  EXPECT_EQ(s.part.name, "file");
  EXPECT_EQ(s.part.fileName, "recording.m4a") << "the last path segment, never the folder";
  EXPECT_EQ(s.part.contentType, "application/octet-stream");
  EXPECT_EQ(s.part.content, audio);

  // Same file and same peer answer, but this kind picks another member: a relative key instead of
  // a full address.
  EXPECT_EQ(await(drops.uploadAudioFile(path, VMDropFileExtensionType::wav)), QStringLiteral("uploads/recording.m4a"));
  EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
}

TEST_F(MediaRest, FileNamesArriveUnchanged) {
  VoicemailDropService drops({}, client.get());
  // Each name holds characters with a meaning in a part's header: quotes, non-ASCII text, a
  // backslash and a semicolon. If quoting broke, `;name=x.m4a` would read as a further parameter
  // and cut the name short.
  for (const QString& name : {QStringLiteral("my \"best\" take.m4a"), QStringLiteral("été 日本 😀.mp3"),
                              QStringLiteral("back\\slash;name=x.m4a")}) {
    SCOPED_TRACE(name.toStdString());
    const QString path = file(name, "abc");
    // Emptied each round so that `first()` below is this round's request.
    peer.seen.clear();
    EXPECT_TRUE(await(drops.uploadAudioFile(path, VMDropFileExtensionType::wav)).has_value());
    ASSERT_EQ(peer.seen.size(), 1);
    EXPECT_EQ(QString::fromUtf8(peer.seen.first().part.fileName), name);
  }
}

TEST_F(MediaRest, EveryStatusButTwoHundredAndEveryUnreadableAnswerGivesNothingWithItsLine) {
  const QString path = file(QStringLiteral("a.m4a"), "abc");
  VoicemailDropService drops({}, client.get());
  struct Row {
    int status;
    QByteArray body;
    const char* line;
  };
  // Only 200 counts as success, so 201 and 204 fail like 500. The 200 rows fail at successive
  // steps: not an object, `media` of the wrong kind, its member of the wrong kind, `media` absent.
  // In the last row the 1,048,576 letters alone fill 1 MiB, and the JSON around them takes it
  // over.
  const Row rows[] = {
      {201, {}, "Upload failed with status code: 201"},
      {204, {}, "Upload failed with status code: 204"},
      {500, {}, "Upload failed with status code: 500"},
      {200, "not json", "Error uploading audio file: the answer is not a JSON object"},
      {200, R"({"media":"x"})", "Error uploading audio file: \"media\" is not an object"},
      {200, R"({"media":{"url":5}})", "Error uploading audio file: the member of \"media\" is not a text"},
      {200, R"({"other":{}})", "Error uploading audio file: the answer has no \"media\""},
      // A well-formed record, but larger than any answer of the service.
      {200, R"({"media":{"url":"https://media.test/)" + QByteArray(1024 * 1024, 'a') + R"("}})",
       "Error uploading audio file: the answer is larger than 1 MiB"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    lines.clear();
    peer.status = r.status;
    peer.body = r.body;
    EXPECT_EQ(await(drops.uploadAudioFile(path, VMDropFileExtensionType::upload)), std::nullopt);
    // Compares the whole list, so a second log line would fail too; that is why `lines` is cleared
    // for each row.
    EXPECT_EQ(lines, QStringList{QString::fromUtf8(r.line)});
  }
  // Puts back a good status and the peer's own answer, leaving the missing token as the sole cause
  // of failure.
  lines.clear();
  peer.status = 200;
  peer.body.clear();
  token.clear();
  // Requests from the rows above are still in the list, so the check is that the count does not
  // grow.
  const qsizetype before = peer.seen.size();
  EXPECT_EQ(await(drops.uploadAudioFile(path, VMDropFileExtensionType::upload)), std::nullopt);
  EXPECT_EQ(peer.seen.size(), before) << "no token: nothing is sent";
  EXPECT_EQ(lines, QStringList{"Error uploading audio file: no access token; the request was not sent"});
}

TEST_F(MediaRest, NoRequestForAnEmptyOrMissingPath) {
  VoicemailDropService drops({}, client.get());
  EXPECT_EQ(await(drops.uploadAudioFile(QString(), VMDropFileExtensionType::upload)), std::nullopt);
  EXPECT_EQ(await(drops.uploadAudioFile(files.filePath(QStringLiteral("gone.m4a")), VMDropFileExtensionType::wav)),
            std::nullopt);
  EXPECT_EQ(await(drops.uploadAudioFile(files.path(), VMDropFileExtensionType::wav)), std::nullopt) << "a folder";
  EXPECT_TRUE(peer.seen.isEmpty());
  // One line for each refused call; it must hold before the list is indexed.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("Error: Attempted to upload with empty file path"));
  EXPECT_EQ(lines[1], QStringLiteral("Error: Audio file does not exist at path: ") + files.filePath(QStringLiteral("gone.m4a")));
}

TEST_F(MediaRest, ConversionsSendTheBodyInOrderAndReadOnlyATwoHundred) {
  VoicemailDropService drops({}, client.get());
  EXPECT_EQ(await(drops.convertWavToMp3(QStringLiteral("uploads/a.m4a"))),
            QStringLiteral("https://media.test/c/x.mp3?X-Expires=300&X-Signature=abc"));
  ASSERT_EQ(peer.seen.size(), 1);
  EXPECT_EQ(peer.seen[0].path, "/media/convert/voicemailDrop");
  EXPECT_EQ(peer.seen[0].contentType, "application/json");
  EXPECT_EQ(peer.seen[0].authorization, "Bearer tok-123");
  // Compared as raw text, so member order and the absence of spaces are part of the expectation.
  // The input type is WAV even though the key ends in .m4a.
  EXPECT_EQ(peer.seen[0].body, R"({"inputType":"WAV","outputType":"MP3","s3Key":"uploads/a.m4a"})");

  peer.status = 201;
  EXPECT_EQ(await(drops.convertWavToMp3(QStringLiteral("k"))), std::nullopt);
  peer.status = 200;
  peer.body = R"({"url":"x"})";
  EXPECT_EQ(await(drops.convertWavToMp3(QStringLiteral("k"))), std::nullopt);
  peer.body = "<html>";
  // Unlike `uploadAudioFile`, which turns an unreadable body into nullopt and a log line, this
  // conversion lets the failure through.
  EXPECT_FALSE(failureOf(drops.convertWavToMp3(QStringLiteral("k"))).isEmpty()) << "an unreadable body reaches the caller";

  // An empty `body` makes the peer write its own answer again, which the greeting calls below
  // need.
  peer.body.clear();
  VoicemailGreetingService greetings(client.get());
  const QString path = file(QStringLiteral("greeting.m4a"), "g");
  EXPECT_EQ(await(greetings.uploadWaveFile(path)), QStringLiteral("greetings/greeting.m4a"));
  EXPECT_EQ(peer.seen.last().path, "/media/voicemail/greetings/wav");
  EXPECT_TRUE(await(greetings.convertWavToMp3(QStringLiteral("greetings/greeting.m4a"))));
  EXPECT_EQ(peer.seen.last().path, "/media/convert");
  EXPECT_EQ(peer.seen.last().body, R"({"inputType":"WAV","outputType":"MP3","s3Key":"greetings/greeting.m4a"})");
  // The body is unreadable on purpose: with these statuses the outcome must be a plain false or
  // nullopt, not a parsing failure.
  for (int status : {201, 204, 401, 500}) {
    peer.status = status;
    peer.body = "not even json";
    EXPECT_FALSE(await(greetings.convertWavToMp3(QStringLiteral("k")))) << status;
    EXPECT_EQ(await(greetings.uploadWaveFile(path)), std::nullopt) << status;
  }
}

TEST_F(MediaRest, TheTokenGoesOnlyOverHttpsOrToLoopbackWhenAllowed) {
  struct Row {
    const char* base;
    bool allowInsecure;
    bool usable;
  };
  const Row rows[] = {
      {"https://media.example.com", false, true},     {"https://media.example.com/api/", false, true},
      {"http://media.example.com", false, false},     {"http://media.example.com", true, false},
      {"http://127.0.0.1:9000", false, false},        {"http://127.0.0.1:9000", true, true},
      {"http://localhost:9000", true, true},          {"ftp://127.0.0.1", true, false},
      {"", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.base);
    MediaRestSettings s;
    s.endpoint = QUrl(QString::fromLatin1(r.base));
    s.allowInsecureTransports = r.allowInsecure;
    const MediaRestClient c(s);
    const auto url = c.urlFor(QStringLiteral("/media/convert"));
    EXPECT_EQ(url.has_value(), r.usable);
    if (url) {
      EXPECT_TRUE(url->toString().endsWith(QStringLiteral("/media/convert")));
    }
  }
  // The base's own path must survive: ordinary URL resolution of `/media/convert` would replace
  // `/api/`, and plain joining would double the slash.
  MediaRestSettings s;
  s.endpoint = QUrl(QStringLiteral("https://media.example.com/api/"));
  EXPECT_EQ(MediaRestClient(s).urlFor(QStringLiteral("/media/convert"))->toString(),
            QStringLiteral("https://media.example.com/api/media/convert"));
}

TEST(MediaRestStall, ARequestThatMovesNothingFor30SecondsFails) {
  RawHttpPeer silent;  // reads the request and never answers
  // The limit is measured on this clock, so no real 30 s pass. The clock and its scope are
  // declared before the client and so outlive it.
  core::time::VirtualClock clock;
  core::time::ScopedClock useClock(clock);
  MediaRestSettings s;
  s.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.url().port()));
  s.allowInsecureTransports = true;
  MediaRestClient client(s);
  client.setAccessToken([]() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
  QStringList lines;
  loggers::ScopedConsoleSink sink([&](const QString& l) { lines << l; });
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.m4a"));
  {
    // The inner scope closes the file, so its 1000 bytes are on disk before the upload opens it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'a'));
  }
  VoicemailDropService drops({}, &client);
  // Holds the upload while it is still pending, since the test has to move the clock in the
  // meantime.
  Running<std::optional<QString>> upload(drops.uploadAudioFile(path, VMDropFileExtensionType::wav));
  // The clock may move only once the request has reached the peer; the silence being measured
  // starts after that.
  ASSERT_TRUE(waitFor([&] { return !silent.received().isEmpty(); }));
  clock.advance(core::time::Millis(29000));
  // Gives a limit that fired too early the chance to finish the upload before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(upload.done) << "29 s without progress is not yet a failure";
  // 29,000 + 2,000 = 31,000 ms, just past the limit. The wait below runs in real time, because the
  // failure still has to travel through the event loop.
  clock.advance(core::time::Millis(2000));
  ASSERT_TRUE(waitFor([&] { return upload.done; }, 5000));
  // The outer optional says that the upload ended with a result; the inner one is the service's
  // answer, which is nothing.
  ASSERT_TRUE(upload.value.has_value());
  EXPECT_EQ(*upload.value, std::nullopt);
  EXPECT_EQ(lines, QStringList{"Error uploading audio file: no progress within 30 s"});
}

}  // namespace
