/*
 * Manages the voicemail greeting over two channels. Through GraphQL it looks up or deletes sound
 * files, has a greeting spoken from text, and changes the voicemail entry of the user's settings;
 * those changes share one path, from a partly filled entry through voicemailInput to
 * updatePermissions. Through the media REST service it uploads a recording, which yields a key,
 * and asks for the conversion of a key. The methods do not call each other in sequence, so the
 * caller orders the steps: upload, convert, then updateRecordedAudio with the key to use.
 */
#include "services/voicemail_greeting_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/media/media_rest_client.h"
#include "services/service_support.h"
#include "services/voicemail_drop_service.h"

namespace services {

// Takes the first file in the server's order and ignores further ones. An empty list gives none,
// while a failed query raises.
QCoro::Task<std::optional<QString>> VoicemailGreetingService::getSoundFile(QString userId) {
  const std::optional<graphql::InputGetSoundFile> input = graphql::InputGetSoundFile({userId});
  const Json fields = graphql::fieldmaps::soundFile();
  const auto options = withPolicy<graphql::CustomQueryOptions<graphql::SoundFileResult>>(graphql::FetchPolicy::networkOnly);
  const std::vector<graphql::SoundFileResult> files = co_await graphql::Query::getSoundFile(input, fields, options);
  if (files.empty()) co_return std::nullopt;
  co_return files.front().storageUrl;
}

// The name is joined with one space and not trimmed: "Ann" and "Lee" give "Ann Lee", a user with
// only the first name gives "Ann " and no user gives a single space. The phone number stays unset
// without a default number.
QCoro::Task<QString> VoicemailGreetingService::generateTTSVoicemailGreeting(QString text, std::optional<auth::User> user) {
  graphql::InputTTSVoicemailGreetingInput::Args args;
  args.stringToSay = text;
  const QString first = user ? user->firstName : QString();
  const QString last = user ? user->lastName : QString();
  args.name = first + QLatin1Char(' ') + last;
  if (user && user->defaultPhoneNumber) args.phoneNumber = user->defaultPhoneNumber->number;
  const std::optional<graphql::InputTTSVoicemailGreetingInput> input = graphql::InputTTSVoicemailGreetingInput(args);
  const graphql::MutationTTSVoicemailGreetingResult r = co_await graphql::Mutation::generateTTSVoicemailGreeting(input);
  co_return r.value ? r.value->storageUrl : QString();
}

// Wraps the entry so that the settings input carries voicemail and no other setting; the callers
// below rely on that to leave the rest out of the request.
graphql::InputUpdateUserSettingsInput VoicemailGreetingService::voicemailInput(
    const graphql::InputUserPermissionVoicemailInput::Args& entry) {
  graphql::InputUpdateUserSettingsInput::Args args;
  args.voicemail = graphql::InputUserPermissionVoicemailInput(entry);
  return graphql::InputUpdateUserSettingsInput(args);
}

namespace {

// Shared last step of the four settings changes. The entry is taken by value so that it lives in
// the coroutine's frame during the request. The updated user is returned as it came, and none
// means that the answer held no user.
QCoro::Task<std::optional<graphql::User>> updatePermissions(graphql::InputUserPermissionVoicemailInput::Args entry) {
  const std::optional<graphql::InputUpdateUserSettingsInput> input = VoicemailGreetingService::voicemailInput(entry);
  const graphql::MutationUserResult r = co_await graphql::Mutation::updateUserPermissions(input);
  co_return r.value;
}

}  // namespace

// Sends the audio itself inside the mutation as Base64 text, and switches voicemail on with it.
QCoro::Task<std::optional<graphql::User>> VoicemailGreetingService::uploadAudio(QString base64) {
  graphql::InputUserPermissionVoicemailInput::Args entry;
  entry.enabled = true;
  entry.type = graphql::UserPermissionVoicemailType::AUDIO;
  entry.audioFile = std::move(base64);
  co_return co_await updatePermissions(std::move(entry));
}

// Same entry as uploadAudio, but it names stored audio by its key instead of carrying the data.
QCoro::Task<std::optional<graphql::User>> VoicemailGreetingService::updateRecordedAudio(QString key) {
  graphql::InputUserPermissionVoicemailInput::Args entry;
  entry.enabled = true;
  entry.type = graphql::UserPermissionVoicemailType::AUDIO;
  entry.s3Key = key;
  co_return co_await updatePermissions(std::move(entry));
}

// The choice goes into voicemailToEmailAble alone; enabled is sent as true even when the choice is
// false. The type and audio members stay unset.
QCoro::Task<std::optional<graphql::User>> VoicemailGreetingService::setVoicemailToEmailSetting(bool choice) {
  graphql::InputUserPermissionVoicemailInput::Args entry;
  entry.enabled = true;
  entry.voicemailToEmailAble = choice;
  co_return co_await updatePermissions(std::move(entry));
}

// Sends enabled with no type, audio or key. Sound files are removed by the separate
// deleteSoundfiles mutation, so a caller that wants both must make both calls.
QCoro::Task<std::optional<graphql::User>> VoicemailGreetingService::deleteGreetingForUser(bool enabled) {
  graphql::InputUserPermissionVoicemailInput::Args entry;
  entry.enabled = enabled;
  co_return co_await updatePermissions(std::move(entry));
}

QCoro::Task<bool> VoicemailGreetingService::deleteSoundfiles(QString userId) {
  const std::optional<graphql::InputGetSoundFile> input = graphql::InputGetSoundFile({userId});
  const graphql::GenericResult r = co_await graphql::Mutation::deleteAllSoundfiles(input);
  co_return r.success;
}

MediaRestClient& VoicemailGreetingService::media() const { return media_ ? *media_ : MediaRestClient::instance(); }

// Unlike the drop upload, it does not check the path first and catches just MediaNotSent; other
// exceptions reach the caller. A 200 body that is no JSON object is raised, but an object without
// a text uploadedKey gives none.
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

// Uses the drop service's body with this class's own path. False covers both a request that was
// not sent and a status other than 200.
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
