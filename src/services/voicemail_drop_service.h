#pragma once
// Every voicemail-drop operation on the back end: the drops a user may use, one drop
// with its audio address, the company's teams and a team's name, creating, changing,
// deleting and synthesizing drops, playing one into a call, and the drop uploads and
// conversions of the media REST service. Stateless; GraphQL errors reach the caller.

#include "entities/team.h"
#include "entities/voicemail_drop.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace services {

class MediaRestClient;

// What a drop upload's answer gives: "media"."url" or "media"."s3Key".
enum class VMDropFileExtensionType { upload, wav };

// The create and update answers as the add/edit page reads them.
struct VoicemailDropResult {
  bool success = false;
  QStringList errorMessages;
  std::optional<QString> vdRefKey;
  bool operator==(const VoicemailDropResult&) const = default;
};

class VoicemailDropService {
 public:
  // `userId`: the signed-in user's id, read at each call (by default the stored user's,
  // the empty text without one). `media`: the REST transport (by default the program's).
  explicit VoicemailDropService(std::function<QString()> userId = {}, MediaRestClient* media = nullptr);
  virtual ~VoicemailDropService() = default;

  static constexpr const char* kUploadPath = "/media/voicemailDrop/shared/wav";
  static constexpr const char* kConvertPath = "/media/convert/voicemailDrop";

  // The drops of the user and of the given teams; "campaignIdList" only when given.
  virtual QCoro::Task<QList<voicemail_drop::VoicemailDrop>> fetchVoicemailDropList(
      QStringList teamIds, std::optional<QStringList> campaignIds = std::nullopt);
  // One drop with its storage URL, or none.
  virtual QCoro::Task<std::optional<voicemail_drop::VoicemailDrop>> fetchVoicemailDrop(QString vdRefKey);
  virtual QCoro::Task<QList<contacts::Team>> queryTeams();
  virtual QCoro::Task<std::optional<QString>> queryTeamName(QString teamId);
  virtual QCoro::Task<std::optional<VoicemailDropResult>> createVoicemailDrop(
      graphql::FileExtensionType extensionType, QString name, std::optional<QString> s3Url = std::nullopt,
      std::optional<QString> ttsContent = std::nullopt);
  virtual QCoro::Task<std::optional<VoicemailDropResult>> updateVoicemailDrop(
      std::optional<QString> newName, QString vdRefKey, std::optional<graphql::FileExtensionType> extensionType = std::nullopt,
      std::optional<QString> s3Url = std::nullopt, std::optional<QString> ttsContent = std::nullopt);
  // value.isDeleted; false when missing.
  virtual QCoro::Task<bool> deleteVoicemailDrop(QString userId, QString vdRefKey);
  virtual QCoro::Task<std::optional<QString>> synthesizeTTS(QString text);
  // success; false when missing.
  virtual QCoro::Task<bool> playVoicemailDrop(QString callId, QString vdRefKey);

  // The media REST uploads: nothing on any failure, with a console line; no error ever
  // reaches the caller.
  virtual QCoro::Task<std::optional<QString>> uploadAudioFile(QString filePath, VMDropFileExtensionType kind);
  // The presignedUrl of a 200 answer, or nothing. A failed request reaches the caller.
  virtual QCoro::Task<std::optional<QString>> convertWavToMp3(QString key);

  // Reads the list answer's items (their JSON form); null items are skipped.
  static QList<voicemail_drop::VoicemailDrop> readList(const graphql::ListUserVoiceMailDropResult& answer);
  // What a 200 upload answer's body gives for the kind; none for a body that is no JSON
  // object, a "media" that is no object or a member that is no text. `why` says which.
  static std::optional<QString> readUploadAnswer(const QByteArray& body, VMDropFileExtensionType kind, QString* why);
  // The conversion body: "inputType" WAV, "outputType" MP3, "s3Key", in this order.
  static Json conversionBody(const QString& key);

  QString userId() const;

 private:
  MediaRestClient& media() const;
  std::function<QString()> userId_;
  MediaRestClient* media_;
};

}  // namespace services
