#pragma once
// The transport of the media REST service: POSTs to paths under one base address, with
// the signed-in user's bearer token, either one file streamed as a multipart part or a
// JSON body. It reads no answer's meaning; the voicemail services do.
//
// Rules the service's contract leaves open, kept here: the token goes only over https
// (plain http to a loopback host only with $KQ_ALLOW_INSECURE_TRANSPORTS=1); no request
// leaves without a token; a request that moves no byte either way for 30 s fails, and so
// does an answer larger than 1 MiB.

#include "core/coro/lifetime.h"
#include "core/json.h"
#include "core/time/clock.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

namespace services {

struct MediaRestSettings {
  // The service's base address ($KQ_MEDIA_URL); paths are appended to it unchanged.
  QUrl endpoint;
  bool allowInsecureTransports = false;
  static MediaRestSettings fromEnvironment();
};

// A request that could not be made or did not complete (no status to read).
struct MediaRequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The request never left: no token, no usable address, or the file unreadable.
struct MediaNotSent : MediaRequestError {
  using MediaRequestError::MediaRequestError;
};

struct MediaAnswer {
  int status = 0;
  QByteArray body;
};

class MediaRestClient : public QObject {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kStallLimit{30000};
  // The service answers with a small JSON record; anything past this is not one.
  static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

  explicit MediaRestClient(MediaRestSettings settings = MediaRestSettings::fromEnvironment(), QObject* parent = nullptr);
  ~MediaRestClient() override;

  // The process-wide client, made at first use; tests install their own.
  static MediaRestClient& instance();
  static void setInstance(MediaRestClient* client);  // nullptr restores the default

  // Where the token comes from (by default the installed GraphQL client's token source).
  void setAccessToken(std::function<QCoro::Task<QString>()> token) { token_ = std::move(token); }
  void setSslConfiguration(const QSslConfiguration& configuration) { ssl_ = configuration; }
  const MediaRestSettings& settings() const { return settings_; }

  // POST <base><path> with one multipart part "file" streamed from the file (its base
  // name as the part's file name). Fails with MediaNotSent when the request cannot be
  // sent (no token, no usable address, the file unreadable), MediaRequestError when it
  // gets no answer.
  QCoro::Task<MediaAnswer> postFile(QString path, QString filePath);
  // POST <base><path> with the JSON body and "Content-Type: application/json".
  QCoro::Task<MediaAnswer> postJson(QString path, Json body);

  // The request's address, or none when the base is unusable or not allowed.
  std::optional<QUrl> urlFor(const QString& path, QString* why = nullptr) const;

 private:
  QCoro::Task<QString> token();
  QCoro::Task<MediaAnswer> send(class QNetworkReply* reply);

  MediaRestSettings settings_;
  std::function<QCoro::Task<QString>()> token_;
  std::optional<QSslConfiguration> ssl_;
  QNetworkAccessManager network_;
  core::Lifetime lifetime_;
};

// One line of the media services on standard output.
void mediaConsole(const QString& line);

}  // namespace services
