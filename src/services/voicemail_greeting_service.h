#pragma once
// The voicemail greeting's operations: the greeting's sound file, the spoken greeting
// made from a text, the voicemail entry of the user's settings (an uploaded MP3, a
// converted recording, voicemail-to-email, the deletion) through GraphQL, and on the
// media REST service a recording uploaded as the greeting and its conversion. Stateless;
// errors of the requests reach the caller.

#include "entities/auth/user.h"
#include "graphql/schema_types.h"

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

  // The "storageUrl" of the first greeting sound file (network only), or none.
  virtual QCoro::Task<std::optional<QString>> getSoundFile(QString userId);
  // The spoken greeting's address (the empty text without one), named after the user
  // (first and last name, each empty when missing) with the default number when known.
  virtual QCoro::Task<QString> generateTTSVoicemailGreeting(QString text, std::optional<auth::User> user);
  // The updated user of each voicemail entry, or none.
  virtual QCoro::Task<std::optional<graphql::User>> uploadAudio(QString base64);
  virtual QCoro::Task<std::optional<graphql::User>> updateRecordedAudio(QString key);
  virtual QCoro::Task<std::optional<graphql::User>> setVoicemailToEmailSetting(bool choice);
  virtual QCoro::Task<std::optional<graphql::User>> deleteGreetingForUser(bool enabled);
  // The result's success.
  virtual QCoro::Task<bool> deleteSoundfiles(QString userId);

  // The voicemail entry of the settings input: "enabled" and the given keys only.
  static graphql::InputUpdateUserSettingsInput voicemailInput(const graphql::InputUserPermissionVoicemailInput::Args& entry);

  // The answer's "uploadedKey" for status 200, nothing otherwise.
  virtual QCoro::Task<std::optional<QString>> uploadWaveFile(QString filePath);
  // Whether the service answered 200; the body is not read.
  virtual QCoro::Task<bool> convertWavToMp3(QString key);

 private:
  MediaRestClient& media() const;
  MediaRestClient* media_;
};

}  // namespace services
