#pragma once
// The voicemail greeting's operations on the media REST service: a recording uploaded
// as the greeting, and its conversion. Errors of the requests reach the caller.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace services {

class MediaRestClient;

class VoicemailGreetingService {
 public:
  explicit VoicemailGreetingService(MediaRestClient* media = nullptr) : media_(media) {}
  virtual ~VoicemailGreetingService() = default;

  static constexpr const char* kUploadPath = "/media/voicemail/greetings/wav";
  static constexpr const char* kConvertPath = "/media/convert";

  // The answer's "uploadedKey" for status 200, nothing otherwise.
  virtual QCoro::Task<std::optional<QString>> uploadWaveFile(QString filePath);
  // Whether the service answered 200; the body is not read.
  virtual QCoro::Task<bool> convertWavToMp3(QString key);

 private:
  MediaRestClient& media() const;
  MediaRestClient* media_;
};

}  // namespace services
