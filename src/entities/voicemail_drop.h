#pragma once
// A voicemail drop as the client holds it: a short recorded message kept by the service
// that the user plays into a call in progress. Personal without team ids, shared with
// the teams it names otherwise.

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace voicemail_drop {

// The kind of a drop's content ("tts", "wav", "mp3", "s3url", "upload"); for "tts",
// `data` is the text the service speaks.
struct Extension {
  QString type;
  std::optional<QString> data;

  // A missing or non-text "type" reads as the empty text.
  static Extension fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const Extension&) const = default;
};

struct VoicemailDrop {
  std::optional<QString> fileName;
  std::optional<QString> vdRefKey;
  std::optional<QStringList> teamId;
  std::optional<QString> accountId;
  std::optional<QString> createdOn;
  std::optional<QString> createdBy;
  std::optional<double> length;
  std::optional<QString> storageUrl;
  std::optional<Extension> extension;

  // Shared when it names at least one team.
  bool isShared() const { return teamId && !teamId->isEmpty(); }

  // Every key optional: a missing key, or a value of another kind than the field's,
  // leaves the field empty; null items of "teamId" are skipped; any JSON number is a
  // length; a null "extension" is none.
  static VoicemailDrop fromJson(const Json& json);
  // The nine keys in their order, null for an empty field.
  Json toJson() const;
  bool operator==(const VoicemailDrop&) const = default;
};

}  // namespace voicemail_drop
