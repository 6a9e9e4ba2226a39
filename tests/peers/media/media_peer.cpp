// The media REST service of the local stack and of the tests that need one as a process of
// its own: uploads are kept under a folder, recordings are converted to MP3 with GStreamer
// in this process, and what is kept is served back, under presigned-style links (an
// expiry and an HMAC in the query) where the service hands out links.
//
//   kq_media_peer --folder=DIR --cert=PEM --key=PEM [--port=N] [--issuer=URL]
//       serves until killed; prints "media-rest <port>" once it listens (N=0: any free port).
//       $KQ_MEDIA_LINK_SECRET signs the links (a random one otherwise);
//       $KQ_MEDIA_CONTROL_SECRET, when set, opens /control/next to the tests that send it.
//   kq_media_peer --speak=TEXT --out=FILE.mp3
//       speaks the text with espeak-ng into an MP3 file (the back end's speech, for the
//       GraphQL simulator's synthesize and greeting mutations)
//
// Every POST needs "Authorization: Bearer <token>" (401 otherwise); with --issuer the token
// must be a JWT of that OpenID provider, checked against its published keys, unexpired.
// GET of a file needs its presigned link (X-Expires, X-Signature), except the uploads
// under drops/, whose plain links are the drops' lasting addresses. A connection that
// moves no byte for 60 s is closed (a TLS handshake gets 5 s).
// With $KQ_MEDIA_CONTROL_SECRET, POST /control/next carrying "X-Control-Secret: <it>" and
// {"path": "/media/convert", "status": 500, "body": "..."} or {"path": ..., "stall": true}
// sets the next answer of that path; a stalled request is not answered (until its
// connection's 60 s of silence). Without that secret the route answers 404.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "multipart.h"
#include "token_check.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kLinkLifetimeSecs = 3600;
constexpr GstClockTime kPipelineLimit = 60 * GST_SECOND;

// Runs a pipeline to its end; the error text, empty on success.
QString runToEnd(GstElement* pipeline) {
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_object_unref(pipeline);
    return QStringLiteral("the pipeline did not start");
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, kPipelineLimit,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  QString error;
  if (!msg) {
    error = QStringLiteral("the pipeline did not end in time");
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    error = QString::fromUtf8(e ? e->message : "unknown error");
    if (e) g_error_free(e);
  }
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return error;
}

// The MP3 encoder's tail: CBR with a Xing header, so players know the length at once.
constexpr const char* kMp3Tail = "audioconvert ! audioresample ! lamemp3enc target=bitrate bitrate=128 cbr=true ! "
                                 "xingmux ! filesink name=sink";

GstElement* launch(const QString& description, QString* error) {
  GError* e = nullptr;
  GstElement* p = gst_parse_launch(description.toUtf8().constData(), &e);
  if (e) {
    *error = QString::fromUtf8(e->message);
    g_error_free(e);
    if (p) gst_object_unref(p);
    return nullptr;
  }
  return p;
}

// Locations are set as properties, never written into the pipeline's text.
void setLocation(GstElement* pipeline, const char* element, const QString& path) {
  GstElement* el = gst_bin_get_by_name(GST_BIN(pipeline), element);
  g_object_set(el, "location", QFile::encodeName(path).constData(), nullptr);
  gst_object_unref(el);
}

QString convertToMp3(const QString& in, const QString& out) {
  QString error;
  GstElement* p = launch(QStringLiteral("filesrc name=src ! decodebin ! ") + QLatin1String(kMp3Tail), &error);
  if (!p) return error;
  setLocation(p, "src", in);
  setLocation(p, "sink", out);
  return runToEnd(p);
}

std::vector<short>* g_speech = nullptr;
int collectSpeech(short* wav, int samples, espeak_EVENT*) {
  if (wav && samples > 0) g_speech->insert(g_speech->end(), wav, wav + samples);
  return 0;
}

QString speakToMp3(const QString& text, const QString& out) {
  espeak_ng_InitializePath(nullptr);
  if (espeak_ng_Initialize(nullptr) != ENS_OK) return QStringLiteral("espeak-ng did not start");
  if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
    return QStringLiteral("espeak-ng has no output");
  espeak_ng_SetVoiceByName("en");
  std::vector<short> speech;
  g_speech = &speech;
  espeak_SetSynthCallback(collectSpeech);
  const QByteArray utf8 = text.toUtf8();
  if (espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                           nullptr) != ENS_OK ||
      espeak_ng_Synchronize() != ENS_OK)
    return QStringLiteral("espeak-ng could not speak the text");
  const int rate = espeak_ng_GetSampleRate();
  espeak_ng_Terminate();
  if (speech.empty()) return QStringLiteral("espeak-ng gave no sound");

  QString error;
  GstElement* p = launch(QStringLiteral("appsrc name=src format=time ! ") + QLatin1String(kMp3Tail), &error);
  if (!p) return error;
  setLocation(p, "sink", out);
  GstElement* src = gst_bin_get_by_name(GST_BIN(p), "src");
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                      "interleaved", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, 1, nullptr);
  gst_app_src_set_caps(GST_APP_SRC(src), caps);
  gst_caps_unref(caps);
  const gsize bytes = speech.size() * sizeof(short);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  gst_buffer_fill(buffer, 0, speech.data(), bytes);
  GST_BUFFER_PTS(buffer) = 0;
  GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(speech.size(), GST_SECOND, guint64(rate));
  gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);
  return runToEnd(p);
}

// The "file" part of an upload: its file name and content.
std::optional<kqpeer::MultipartPart> filePart(const QByteArray& contentType, const QByteArray& body) {
  for (const kqpeer::MultipartPart& p : kqpeer::readMultipart(contentType, body))
    if (p.name == "file" && !p.fileName.isEmpty()) return p;
  return std::nullopt;
}

// What a handler reads of a request: kept past the route's call while the provider's
// keys are fetched.
struct Request {
  QUrl url;
  QByteArray contentType;
  QByteArray body;
};

bool sameBytes(const QByteArray& a, const QByteArray& b) {
  // Constant time: how far a guess matches must not show in how long it takes to refuse.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

class MediaPeer {
 public:
  MediaPeer(QString folder, QByteArray secret, QString issuer, QByteArray controlSecret)
      : root_(std::move(folder)), secret_(std::move(secret)), controlSecret_(std::move(controlSecret)) {
    if (!issuer.isEmpty()) tokens_ = std::make_unique<kqpeer::TokenCheck>(issuer);
  }

  bool listen(const QString& cert, const QString& keyPath, quint16 port) {
    const auto certs = QSslCertificate::fromPath(cert);
    QFile keyFile(keyPath);
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return false;
    const QByteArray pem = keyFile.readAll();
    QSslKey key(pem, QSsl::Ec);
    if (key.isNull()) key = QSslKey(pem, QSsl::Rsa);
    if (key.isNull()) return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certs.first());
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The HTTP server owns it once bound.
    tcp_ = new QSslServer(&server_);
    tcp_->setSslConfiguration(tls);
    tcp_->setHandshakeTimeout(kHandshakeLimitMs);
    // A connection that moves no byte either way for a while is closed: a client that
    // connects and says nothing holds nothing for the others.
    QObject::connect(tcp_, &QSslServer::startedEncryptionHandshake, tcp_, [](QSslSocket* socket) {
      auto* idle = new QTimer(socket);
      idle->setSingleShot(true);
      idle->setInterval(kIdleLimitMs);
      QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
      QObject::connect(socket, &QSslSocket::readyRead, idle, qOverload<>(&QTimer::start));
      QObject::connect(socket, &QSslSocket::encryptedBytesWritten, idle, qOverload<>(&QTimer::start));
      idle->start();
    });
    using M = QHttpServerRequest::Method;
    auto post = [this](const char* path, Handler handler) {
      server_.route(QString::fromLatin1(path), M::Post, [this, path, handler](const QHttpServerRequest& r,
                                                                             QHttpServerResponder&& responder) {
        answer(QByteArray(path), r, std::move(responder), handler);
      });
    };
    post("/media/voicemailDrop/shared/wav", &MediaPeer::dropUpload);
    post("/media/convert/voicemailDrop", &MediaPeer::dropConversion);
    post("/media/voicemail/greetings/wav", &MediaPeer::greetingUpload);
    post("/media/convert", &MediaPeer::greetingConversion);
    server_.route(QStringLiteral("/control/next"), M::Post, [this](const QHttpServerRequest& r) { return control(r); });
    server_.route(QStringLiteral("/<arg>"), M::Get | M::Head,
                  [this](const QUrl& path, const QHttpServerRequest& r) { return serve(path.path(), r); });
    if (!tcp_->listen(QHostAddress::LocalHost, port)) return false;
    server_.bind(tcp_);
    port_ = tcp_->serverPort();
    return port_ > 0;
  }
  quint16 port() const { return port_; }

  static constexpr int kHandshakeLimitMs = 5'000;
  static constexpr int kIdleLimitMs = 60'000;

 private:
  struct Planned {
    int status = 200;
    QByteArray body;
    bool stall = false;
  };
  using Handler = QHttpServerResponse (MediaPeer::*)(const Request&);
  using SC = QHttpServerResponder::StatusCode;

  static QHttpServerResponse json(const QJsonObject& o, SC status = SC::Ok) {
    return QHttpServerResponse(QByteArray("application/json"), QJsonDocument(o).toJson(QJsonDocument::Compact), status);
  }
  static QHttpServerResponse message(const char* text, SC status) {
    return json(QJsonObject{{QStringLiteral("message"), QString::fromUtf8(text)}}, status);
  }

  void answer(const QByteArray& path, const QHttpServerRequest& r, QHttpServerResponder&& responder, Handler handler) {
    std::fprintf(stderr, "POST %s\n", path.constData());
    const QByteArray auth = r.value("authorization");
    if (!auth.startsWith("Bearer ") || auth.trimmed().size() <= 6) {
      message("Unauthorized", SC::Unauthorized).write(std::move(responder));
      return;
    }
    auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
    Request request{r.url(), r.value("content-type"), r.body()};
    const QByteArray token = auth.mid(7).trimmed();
    if (!tokens_) return handle(path, request, pending, handler);
    kqpeer::TokenCheck::Verdict verdict;
    const QString why = tokens_->reason(token, &verdict);
    if (verdict == kqpeer::TokenCheck::Verdict::unknownKey) {
      // The provider's keys are read when a token names one not seen yet.
      tokens_->refresh([this, path, request, pending, handler, token] {
        kqpeer::TokenCheck::Verdict again;
        const QString reason = tokens_->reason(token, &again);
        if (again == kqpeer::TokenCheck::Verdict::good) return handle(path, request, pending, handler);
        refuse(pending, reason);
      });
      return;
    }
    if (verdict != kqpeer::TokenCheck::Verdict::good) return refuse(pending, why);
    handle(path, request, pending, handler);
  }

  static void refuse(const std::shared_ptr<QHttpServerResponder>& responder, const QString& why) {
    std::fprintf(stderr, "bearer token refused: %s\n", qPrintable(why));
    message("Unauthorized", SC::Unauthorized).write(std::move(*responder));
  }

  void handle(const QByteArray& path, const Request& r, const std::shared_ptr<QHttpServerResponder>& responder,
              Handler handler) {
    if (auto planned = next_.take(path); planned.stall) {
      stalled_.push_back(responder);
      return;
    } else if (planned.status != 200 || !planned.body.isEmpty()) {
      QHttpServerResponse(QByteArray("application/json"), planned.body, static_cast<SC>(planned.status))
          .write(std::move(*responder));
      return;
    }
    (this->*handler)(r).write(std::move(*responder));
  }

  // A key of the folder: relative, no way out of it.
  std::optional<QString> pathOf(const QString& key) const {
    const QString clean = QDir::cleanPath(key);
    if (clean.isEmpty() || clean.startsWith(u'/') || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
      return std::nullopt;
    return root_.filePath(clean);
  }

  // Keeps the upload's file under `folder`, numbered unless it keeps its own name; its key.
  std::optional<QString> keep(const Request& r, const QString& folder, bool numbered) {
    const auto part = filePart(r.contentType, r.body);
    if (!part) return std::nullopt;
    // The base name only: a name with slashes must not choose where it is written.
    QString name = QFileInfo(QString::fromUtf8(part->fileName)).fileName();
    if (name.isEmpty() || name == QLatin1String("..")) name = QStringLiteral("upload");
    const QString key = folder + u'/' + (numbered ? QString::number(++made_) + u'-' : QString()) + name;
    const auto path = pathOf(key);
    if (!path) return std::nullopt;
    QDir().mkpath(QFileInfo(*path).path());
    QFile f(*path);
    if (!f.open(QIODevice::WriteOnly) || f.write(part->content) != part->content.size()) return std::nullopt;
    return key;
  }

  QByteArray signature(const QString& path, qint64 expires) const {
    return QMessageAuthenticationCode::hash((path + u'\n' + QString::number(expires)).toUtf8(), secret_,
                                            QCryptographicHash::Sha256)
        .toHex();
  }

  QString base(const Request& r) const {
    const QUrl& u = r.url;
    return QStringLiteral("https://%1:%2").arg(u.host().isEmpty() ? QStringLiteral("127.0.0.1") : u.host()).arg(port_);
  }

  QString link(const Request& r, const QString& key) const {
    QUrl url(base(r));
    url.setPath(u'/' + key);
    return url.toString(QUrl::FullyEncoded);
  }

  QString presigned(const Request& r, const QString& key) const {
    const QString path = u'/' + key;
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + kLinkLifetimeSecs;
    QUrl url(base(r));
    url.setPath(path);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("X-Expires"), QString::number(expires));
    q.addQueryItem(QStringLiteral("X-Signature"), QString::fromLatin1(signature(path, expires)));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
  }

  std::optional<QString> convertedFrom(const Request& r, const std::function<QString(const QString&)>& target) {
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString key = body.value(QStringLiteral("s3Key")).toString();
    const auto in = pathOf(key);
    if (!in || !QFileInfo(*in).isFile()) return std::nullopt;
    const QString outKey = target(key);
    const auto out = pathOf(outKey);
    if (!out) return std::nullopt;
    QDir().mkpath(QFileInfo(*out).path());
    const QString error = convertToMp3(*in, *out);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "conversion of %s failed: %s\n", qPrintable(key), qPrintable(error));
      QFile::remove(*out);
      return std::nullopt;
    }
    return outKey;
  }

  static QString withMp3Suffix(const QString& key) {
    const QFileInfo i(key);
    const QString dir = i.path() == QLatin1String(".") ? QString() : i.path() + u'/';
    return dir + i.completeBaseName() + QStringLiteral(".mp3");
  }

  // An uploaded file's link becomes the drop's lasting address, so it carries no expiry;
  // a conversion's link is presigned, as the service's are.
  QHttpServerResponse dropUpload(const Request& r) {
    const auto key = keep(r, QStringLiteral("drops"), true);
    if (!key) return message("No file part", SC::BadRequest);
    return json(QJsonObject{{QStringLiteral("media"),
                             QJsonObject{{QStringLiteral("url"), link(r, *key)}, {QStringLiteral("s3Key"), *key}}}});
  }
  QHttpServerResponse dropConversion(const Request& r) {
    const auto key = convertedFrom(r, [](const QString& k) { return QStringLiteral("converted/") + withMp3Suffix(k); });
    if (!key) return message("The recording could not be converted", SC::InternalServerError);
    return json(QJsonObject{{QStringLiteral("presignedUrl"), presigned(r, *key)}});
  }
  QHttpServerResponse greetingUpload(const Request& r) {
    // The greeting keeps its own name: the client stores the key with an MP3 suffix,
    // which is where the conversion puts its result.
    const auto key = keep(r, QStringLiteral("greetings"), false);
    if (!key) return message("No file part", SC::BadRequest);
    return json(QJsonObject{{QStringLiteral("uploadedKey"), *key}});
  }
  QHttpServerResponse greetingConversion(const Request& r) {
    if (!convertedFrom(r, withMp3Suffix)) return message("The recording could not be converted", SC::InternalServerError);
    return json(QJsonObject{});
  }

  // Scripting the next answers is for the tests that start the peer with a control
  // secret and send it; without one the route is not there.
  QHttpServerResponse control(const QHttpServerRequest& r) {
    if (controlSecret_.isEmpty()) return message("Not found", SC::NotFound);
    if (!sameBytes(r.value("x-control-secret"), controlSecret_)) return message("Forbidden", SC::Forbidden);
    const QJsonObject o = QJsonDocument::fromJson(r.body()).object();
    Planned p;
    p.status = o.value(QStringLiteral("status")).toInt(200);
    p.body = o.value(QStringLiteral("body")).toString().toUtf8();
    p.stall = o.value(QStringLiteral("stall")).toBool();
    next_.insert(o.value(QStringLiteral("path")).toString().toUtf8(), p);
    return json(QJsonObject{{QStringLiteral("ok"), true}});
  }

  // Uploads under drops/ are their lasting addresses; everything else the service made
  // (conversions above all) is served only under its signed link.
  QHttpServerResponse serve(const QString& path, const QHttpServerRequest& r) {
    if (!QDir::cleanPath(path).startsWith(QLatin1String("drops/"))) {
      const QUrlQuery q(r.url());
      bool ok = false;
      const qint64 expires = q.queryItemValue(QStringLiteral("X-Expires")).toLongLong(&ok);
      const QByteArray given = q.queryItemValue(QStringLiteral("X-Signature")).toLatin1();
      if (!ok || expires < QDateTime::currentSecsSinceEpoch() || !sameBytes(given, signature(u'/' + path, expires)))
        return message("Request has expired or its signature does not match", SC::Forbidden);
    }
    const auto file = pathOf(path);
    if (!file || !QFileInfo(*file).isFile()) return message("Not found", SC::NotFound);
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) return message("Not readable", SC::Forbidden);
    const QByteArray mime = QMimeDatabase().mimeTypeForFile(*file).name().toLatin1();
    return QHttpServerResponse(mime, f.readAll());
  }

  QDir root_;
  QByteArray secret_;
  QByteArray controlSecret_;
  std::unique_ptr<kqpeer::TokenCheck> tokens_;
  QHttpServer server_;
  QSslServer* tcp_ = nullptr;
  quint16 port_ = 0;
  int made_ = 0;
  QHash<QByteArray, Planned> next_;
  std::vector<std::shared_ptr<QHttpServerResponder>> stalled_;
};

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  for (const char* o : {"folder", "cert", "key", "port", "issuer", "speak", "out"})
    args.addOption(QCommandLineOption(QString::fromLatin1(o), QString(), QStringLiteral("value")));
  args.process(app);

  if (args.isSet(QStringLiteral("speak"))) {
    const QString error = speakToMp3(args.value(QStringLiteral("speak")), args.value(QStringLiteral("out")));
    if (!error.isEmpty()) std::fprintf(stderr, "kq_media_peer: %s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }

  const QString folder = args.value(QStringLiteral("folder"));
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    std::fprintf(stderr, "kq_media_peer: --folder must name a writable folder\n");
    return 2;
  }
  // Links signed by one run are refused by the next, as expired links would be. The
  // secrets come in the environment, which other users cannot read (a command line they can).
  QByteArray secret = qgetenv("KQ_MEDIA_LINK_SECRET");
  if (secret.isEmpty()) secret = QUuid::createUuid().toByteArray() + QUuid::createUuid().toByteArray();
  MediaPeer peer(folder, secret, args.value(QStringLiteral("issuer")), qgetenv("KQ_MEDIA_CONTROL_SECRET"));
  if (!peer.listen(args.value(QStringLiteral("cert")), args.value(QStringLiteral("key")),
                   quint16(args.value(QStringLiteral("port")).toUInt()))) {
    std::fprintf(stderr, "kq_media_peer: could not listen (certificate, key or port)\n");
    return 2;
  }
  std::printf("media-rest %u\n", unsigned(peer.port()));
  std::fflush(stdout);
  return app.exec();
}
