#include "services/voicemail_greeting_service.h"

#include "services/media/media_rest_client.h"
#include "services/service_support.h"
#include "services/voicemail_drop_service.h"

namespace services {

MediaRestClient& VoicemailGreetingService::media() const { return media_ ? *media_ : MediaRestClient::instance(); }

QCoro::Task<std::optional<QString>> VoicemailGreetingService::uploadWaveFile(QString filePath) {
  MediaAnswer answer;
  try {
    answer = co_await media().postFile(QString::fromLatin1(kUploadPath), filePath);
  } catch (const MediaNotSent& e) {
    mediaConsole(QStringLiteral("Error uploading greeting: ") + errorText(e));
    co_return std::nullopt;
  }
  if (answer.status != 200) co_return std::nullopt;
  const std::optional<Json> json = core::parseJson(answer.body);
  if (!json || !json->is_object()) throw MediaRequestError("the upload answer is not a JSON object");
  const auto key = json->find("uploadedKey");
  if (key == json->end() || !key->is_string()) co_return std::nullopt;
  co_return core::qstr(*key);
}

QCoro::Task<bool> VoicemailGreetingService::convertWavToMp3(QString key) {
  const Json body = VoicemailDropService::conversionBody(key);
  MediaAnswer answer;
  try {
    answer = co_await media().postJson(QString::fromLatin1(kConvertPath), body);
  } catch (const MediaNotSent& e) {
    mediaConsole(QStringLiteral("Error converting greeting: ") + errorText(e));
    co_return false;
  }
  co_return answer.status == 200;
}

}  // namespace services
