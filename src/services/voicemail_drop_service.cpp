/*
 * Wraps voicemail-drop work in coroutines that each send one request and reduce the answer to a
 * small value. The GraphQL methods fill an input, await the query or mutation and unwrap the
 * optional layers of the answer; they catch nothing, so an exception passes to the awaiting
 * caller. The two REST methods go through media() and turn some failures into an empty optional
 * themselves. uploadAudioFile yields a URL or an s3Key, and convertWavToMp3 sends a key under that
 * same s3Key name to get a presigned URL. The user id is asked for anew at each call that needs
 * it, so a changed sign-in is picked up.
 */
#include "services/voicemail_drop_service.h"

#include "app_storage/app_storage.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/media/media_rest_client.h"
#include "services/service_support.h"

#include <QFileInfo>

namespace services {

using voicemail_drop::VoicemailDrop;

namespace {

// Default source of the user id. An empty text stands for "nobody stored", so list, create and
// update requests still go out then, with an empty userId.
QString storedUserId() {
  const auto user = app_storage::AppStorage::instance().getUser();
  return user ? user->id() : QString();
}

// The generated inputs take lists whose items may be null, so each id is wrapped; order and
// duplicates are kept, and no item made here is null.
std::vector<std::optional<QString>> optionalList(const QStringList& ids) {
  std::vector<std::optional<QString>> out;
  out.reserve(ids.size());
  for (const QString& id : ids) out.emplace_back(id);
  return out;
}

// Built once, on the first call, and shared afterwards; callers copy it into a local.
const Json& resultFields() {
  // "code" beside the message and details: the error record cannot be read without it.
  static const Json fields = Json{{"success", true}, {"errors", {{"code", true}, {"message", true}, {"details", true}}}};
  return fields;
}

// The result fields plus the new drop's reference key, which envelope() hands on.
const Json& createFields() {
  static const Json fields =
      Json{{"success", true}, {"errors", {{"code", true}, {"message", true}, {"details", true}}}, {"value", {{"vdRefKey", true}}}};
  return fields;
}

// Flattens a mutation answer for the page. Success is copied as the server gave it, not derived
// from the error list, and error codes and details are dropped. For example, success false with
// two errors gives two messages in the server's order and no vdRefKey when the value is missing.
template <class R>
VoicemailDropResult envelope(const R& r) {
  VoicemailDropResult out;
  out.success = r.success;
  if (r.errors)
    for (const auto& e : *r.errors) out.errorMessages << e.message;
  if (r.value) out.vdRefKey = r.value->vdRefKey;
  return out;
}

}  // namespace

// An empty std::function would throw when called, so it is replaced by storedUserId here and
// userId() can call without a check. The transport pointer is only kept, not owned: a given one
// must outlive the service and its running requests.
VoicemailDropService::VoicemailDropService(std::function<QString()> userId, MediaRestClient* media)
    : userId_(userId ? std::move(userId) : std::function<QString()>(storedUserId)), media_(media) {}

QString VoicemailDropService::userId() const { return userId_(); }

// A null pointer is resolved at each use rather than in the constructor, so building the service
// does not touch the shared transport.
MediaRestClient& VoicemailDropService::media() const { return media_ ? *media_ : MediaRestClient::instance(); }

// Goes through JSON so that list items and the single drop of fetchVoicemailDrop are built by the
// same VoicemailDrop::fromJson. A missing list reads as an empty one.
QList<VoicemailDrop> VoicemailDropService::readList(const graphql::ListUserVoiceMailDropResult& answer) {
  QList<VoicemailDrop> out;
  if (!answer.list) return out;
  for (const auto& item : *answer.list)
    if (item) out.append(VoicemailDrop::fromJson(item->toJson()));
  return out;
}

// The parameters are taken by value because a coroutine keeps its own copies across co_await;
// references could dangle once the caller moves on. The team list is set even when empty, whereas
// the campaign list stays unset unless the caller gave one, so an empty campaign list and none at
// all are different requests.
QCoro::Task<QList<VoicemailDrop>> VoicemailDropService::fetchVoicemailDropList(QStringList teamIds,
                                                                                std::optional<QStringList> campaignIds) {
  graphql::InputListUserVoiceMailDropInput::Args args;
  args.userId = userId();
  args.teamIdList = optionalList(teamIds);
  if (campaignIds) args.campaignIdList = optionalList(*campaignIds);
  const std::optional<graphql::InputListUserVoiceMailDropInput> input = graphql::InputListUserVoiceMailDropInput(args);
  // Never from the cache: a drop made or deleted a moment ago must show as it is now.
  const auto options =
      withPolicy<graphql::CustomQueryOptions<graphql::ListUserVoiceMailDropResult>>(graphql::FetchPolicy::networkOnly);
  const graphql::ListUserVoiceMailDropResult answer = co_await graphql::Query::listUserVoiceMailDrop(input, options);
  co_return readList(answer);
}

// Asks for the voicemailDrop field map explicitly and reads from the network. No answer gives
// none; a failed query raises instead, so the two stay distinguishable.
QCoro::Task<std::optional<VoicemailDrop>> VoicemailDropService::fetchVoicemailDrop(QString vdRefKey) {
  const std::optional<graphql::InputFetchVoiceMailDropInput> input = graphql::InputFetchVoiceMailDropInput({vdRefKey});
  const Json fields = graphql::fieldmaps::voicemailDrop();
  const auto options =
      withPolicy<graphql::CustomQueryOptions<graphql::FetchVoiceMailDropResult>>(graphql::FetchPolicy::networkOnly);
  const std::optional<graphql::FetchVoiceMailDropResult> answer =
      co_await graphql::Query::fetchVoiceMailDrop(input, fields, options);
  if (!answer) co_return std::nullopt;
  co_return VoicemailDrop::fromJson(answer->toJson());
}

// Sends a filter with nothing set and keeps just id and name of each team. A missing answer or
// missing data gives an empty list, which the caller cannot tell from a company without teams.
QCoro::Task<QList<contacts::Team>> VoicemailDropService::queryTeams() {
  const std::optional<graphql::InputTeamFilterInput> filter = graphql::InputTeamFilterInput();
  const auto options = withPolicy<graphql::CustomQueryOptions<graphql::TeamListResult>>(graphql::FetchPolicy::networkOnly);
  const std::optional<Json> fields;
  const std::optional<graphql::TeamListResult> answer = co_await graphql::Query::teams(filter, fields, options);
  QList<contacts::Team> out;
  if (answer && answer->data)
    for (const graphql::Team& t : *answer->data) out.append(contacts::Team{t.id, t.name});
  co_return out;
}

// Passes no options, so unlike queryTeams it leaves the fetch policy to the query's default.
QCoro::Task<std::optional<QString>> VoicemailDropService::queryTeamName(QString teamId) {
  const std::optional<QString> id = teamId;
  const std::optional<graphql::Team> team = co_await graphql::Query::team(id);
  if (!team) co_return std::nullopt;
  co_return team->name;
}

// The audio comes from s3Url or ttsContent; both are forwarded as given, and nothing here checks
// that one of them is set. The result is filled even for a refusal, so callers must look at
// success and not merely at whether the optional has a value.
QCoro::Task<std::optional<VoicemailDropResult>> VoicemailDropService::createVoicemailDrop(
    graphql::FileExtensionType extensionType, QString name, std::optional<QString> s3Url,
    std::optional<QString> ttsContent) {
  graphql::InputCreateVoicemailDropInput::Args args;
  args.userId = userId();
  args.fileName = name;
  args.extensionType = extensionType;
  args.ttsContent = ttsContent;
  args.s3url = s3Url;
  const std::optional<graphql::InputCreateVoicemailDropInput> input = graphql::InputCreateVoicemailDropInput(args);
  const Json fields = createFields();
  const graphql::MutationCreateVoicemailDropResult r = co_await graphql::Mutation::createVoicemailDrop(input, fields);
  co_return envelope(r);
}

// The new name comes before the key here, and both can be given as a QString, so swapped arguments
// would compile. Optionals left out stay unset in the input. The requested fields contain no
// value, so vdRefKey stays empty in the result; the caller already holds the key.
QCoro::Task<std::optional<VoicemailDropResult>> VoicemailDropService::updateVoicemailDrop(
    std::optional<QString> newName, QString vdRefKey, std::optional<graphql::FileExtensionType> extensionType,
    std::optional<QString> s3Url, std::optional<QString> ttsContent) {
  graphql::InputUpdateVoicemailDropInput::Args args;
  args.vdRefKey = vdRefKey;
  args.userId = userId();
  args.newFileName = newName;
  args.extensionType = extensionType;
  args.ttsContent = ttsContent;
  args.s3url = s3Url;
  const std::optional<graphql::InputUpdateVoicemailDropInput> input = graphql::InputUpdateVoicemailDropInput(args);
  const Json fields = resultFields();
  const std::optional<graphql::MutationUpdateVoicemailDropResult> r =
      co_await graphql::Mutation::updateVoicemailDrop(input, fields);
  if (!r) co_return std::nullopt;
  VoicemailDropResult out;
  out.success = r->success;
  if (r->errors)
    for (const auto& e : *r->errors) out.errorMessages << e.message;
  co_return out;
}

// The userId parameter hides the method of the same name: the drop is deleted for the id passed
// in, not for the one the service would read. The answer rests on isDeleted, so success without a
// value still counts as false.
QCoro::Task<bool> VoicemailDropService::deleteVoicemailDrop(QString userId, QString vdRefKey) {
  const std::optional<graphql::InputDeleteVoicemailDropInput> input = graphql::InputDeleteVoicemailDropInput({userId, vdRefKey});
  const Json fields = Json{{"success", true}, {"value", {{"isDeleted", true}}}};
  const std::optional<graphql::MutationDeleteVoicemailDropResult> r =
      co_await graphql::Mutation::deleteVoicemailDrop(input, fields);
  co_return r && r->value && r->value->isDeleted;
}

// The presence of a value decides: without one the result is none, otherwise its url is returned
// unchanged.
QCoro::Task<std::optional<QString>> VoicemailDropService::synthesizeTTS(QString text) {
  const std::optional<graphql::InputTTSInput> input = graphql::InputTTSInput({text});
  const Json fields = Json{{"success", true}, {"value", {{"url", true}}}};
  const std::optional<graphql::MutationTTSResult> r = co_await graphql::Mutation::synthesize(input, fields);
  if (!r || !r->value) co_return std::nullopt;
  co_return r->value->url;
}

// A missing answer counts as not played, the same as success false.
QCoro::Task<bool> VoicemailDropService::playVoicemailDrop(QString callId, QString vdRefKey) {
  const std::optional<graphql::InputPlayVoicemailDropInput> input = graphql::InputPlayVoicemailDropInput({callId, vdRefKey});
  const std::optional<graphql::MutationPlayVoicemailDropResult> r = co_await graphql::Mutation::playVoicemailDrop(input);
  co_return r && r->success;
}

// Checks from the outside in, so the first mismatch sets the reason. With upload,
// {"media":{"url":"u"}} gives "u"; the same body with wav gives none and "media" has no "s3Key" as
// the reason. An empty text is still a text and is returned. The reason is written only on
// failure, and why may be null.
std::optional<QString> VoicemailDropService::readUploadAnswer(const QByteArray& body, VMDropFileExtensionType kind,
                                                              QString* why) {
  const std::optional<Json> json = core::parseJson(body);
  auto fail = [why](const char* reason) -> std::optional<QString> {
    if (why) *why = QString::fromLatin1(reason);
    return std::nullopt;
  };
  if (!json || !json->is_object()) return fail("the answer is not a JSON object");
  const auto media = json->find("media");
  if (media == json->end() || media->is_null()) return fail("the answer has no \"media\"");
  if (!media->is_object()) return fail("\"media\" is not an object");
  // The caller's kind picks the member; the other one is ignored even when present.
  const char* key = kind == VMDropFileExtensionType::upload ? "url" : "s3Key";
  const auto value = media->find(key);
  if (value == media->end() || value->is_null()) return fail(kind == VMDropFileExtensionType::upload ? "\"media\" has no \"url\"" : "\"media\" has no \"s3Key\"");
  if (!value->is_string()) return fail("the member of \"media\" is not a text");
  return core::qstr(*value);
}

// Static and shared with VoicemailGreetingService::convertWavToMp3, so a change here alters both
// conversions.
Json VoicemailDropService::conversionBody(const QString& key) {
  Json body = Json::object();
  body["inputType"] = "WAV";
  body["outputType"] = "MP3";
  body["s3Key"] = core::toJson(key);
  return body;
}

// Every failure ends in a console line and none: bad path, exception, other status, unreadable
// body. The path checks run first so that no request is made for a file that cannot be sent.
QCoro::Task<std::optional<QString>> VoicemailDropService::uploadAudioFile(QString filePath, VMDropFileExtensionType kind) {
  if (filePath.isEmpty()) {
    mediaConsole(QStringLiteral("Error: Attempted to upload with empty file path"));
    co_return std::nullopt;
  }
  // isFile() is also false for a directory, which therefore gets this same message.
  if (!QFileInfo(filePath).isFile()) {
    mediaConsole(QStringLiteral("Error: Audio file does not exist at path: ") + filePath);
    co_return std::nullopt;
  }
  MediaAnswer answer;
  // Catches std::exception, wider than the conversion below, because this method promises its
  // caller no errors.
  try {
    answer = co_await media().postFile(QString::fromLatin1(kUploadPath), filePath);
  } catch (const std::exception& e) {
    mediaConsole(QStringLiteral("Error uploading audio file: ") + errorText(e));
    co_return std::nullopt;
  }
  // Only 200 counts; even another 2xx such as 201 is treated as a failure.
  if (answer.status != 200) {
    mediaConsole(QStringLiteral("Upload failed with status code: ") + QString::number(answer.status));
    co_return std::nullopt;
  }
  QString why;
  std::optional<QString> value = readUploadAnswer(answer.body, kind, &why);
  if (!value) mediaConsole(QStringLiteral("Error uploading audio file: ") + why);
  co_return value;
}

// Has two ways to fail. A request that was not sent, another status or a missing presignedUrl
// gives none, while other transport exceptions and a 200 body that is no JSON object are raised,
// so callers need to handle both.
QCoro::Task<std::optional<QString>> VoicemailDropService::convertWavToMp3(QString key) {
  const Json body = conversionBody(key);
  MediaAnswer answer;
  try {
    answer = co_await media().postJson(QString::fromLatin1(kConvertPath), body);
  } catch (const MediaNotSent& e) {
    // Nothing went out: the caller sees the same nothing as for a refusal.
    mediaConsole(QStringLiteral("Error converting audio file: ") + errorText(e));
    co_return std::nullopt;
  }
  if (answer.status != 200) co_return std::nullopt;
  const std::optional<Json> json = core::parseJson(answer.body);
  // A 200 with an unreadable body is raised rather than returned as none, which keeps it apart
  // from a refusal.
  if (!json || !json->is_object()) throw MediaRequestError("the conversion answer is not a JSON object");
  const auto url = json->find("presignedUrl");
  if (url == json->end() || !url->is_string()) co_return std::nullopt;
  co_return core::qstr(*url);
}

}  // namespace services
